// Keeping yt-dlp current against a scripted system: when an upgrade is due, which way it
// goes, what the state keeps for the next run, and what a preview says instead.
#include "tools/ytdlp_upkeep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/path.h"
#include "fake_tool_host.h"
#include "log_lines.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "tools/ytdlp_age.h"

namespace tunevane {
namespace {

using ::testing::ElementsAreArray;
using platform::ChildOutcome;
using platform::LocalTime;
using testing::CapturedLog;
using testing::FakeToolHost;
using testing::untimedLines;
using tools::UpkeepState;

// Every age in the expected texts is counted back from this fixed day, never from the clock. From
// 1 November to 18 December is 29 + 18 = 47 days, so moving this date or kStale means changing
// each "47 days old" below as well.
constexpr LocalTime kToday{2026, 12, 18};
// Too recent an attempt for another try by age alone: a stale yt-dlp last tried on this day is
// only warned about, while one last tried on kWeeksAgo is upgraded.
constexpr LocalTime kTenDaysAgo{2026, 12, 8};
constexpr LocalTime kWeeksAgo{2026, 11, 26};  // 22 days: past the threshold
constexpr const char* kStale = "2026.11.01";    // 47 days old
constexpr const char* kCurrent = "2026.12.10";  // 8 days old
constexpr const char* kNewer = "2026.12.17";
// The folder alone tells the upkeep how yt-dlp was installed. This one leads to a winget upgrade,
// kOwnFolder to the program's own -U, and kPipFolder to no upgrade, just a warning.
constexpr const char* kLinks = "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links";
constexpr const char* kOwnFolder = "C:\\Users\\dj\\bin";
constexpr const char* kPipFolder = "C:\\Python312\\Scripts";
// The command as it is really started. The log lines and the advice to the user give a shorter
// form without the silent and agreement options, so the two texts are kept apart here.
constexpr const char* kWingetUpgrade =
    "winget upgrade --id yt-dlp.yt-dlp --exact --silent --accept-source-agreements "
    "--accept-package-agreements";
constexpr const char* kDenoUpgrade =
    "winget upgrade --id DenoLand.Deno --exact --silent --accept-source-agreements "
    "--accept-package-agreements";
constexpr const char* kUpgrading =
    "INF yt-dlp is 47 days old; upgrading it with winget (winget upgrade --id yt-dlp.yt-dlp --exact)";
constexpr const char* kUpgraded = "INF yt-dlp upgraded yt_dlp_version=2026.12.17";
constexpr const char* kUpgradingDeno =
    "INF upgrading deno with winget (winget upgrade --id DenoLand.Deno --exact)";
const std::string kStaleHint =
    "yt-dlp is 47 days old; the video service changes often and an old yt-dlp makes downloads "
    "fail: update it with: winget upgrade --id yt-dlp.yt-dlp";

// The state in memory, with a count of writes.
class MemoryRecord final : public tools::UpkeepRecord {
 public:
  UpkeepState state;
  // Counting writes tells a state that was left alone from one that was written back with the same
  // content, which comparing states could not show.
  int writes = 0;
  UpkeepState read() override { return state; }
  void write(const UpkeepState& next) override {
    state = next;
    ++writes;
  }
};

std::string ytDlpIn(const std::string& dir) { return dir + "\\yt-dlp.exe"; }

// A Windows host with yt-dlp in `dir` answering `version`, whose upgrade (either way)
// brings kNewer.
void arrangeYtDlp(FakeToolHost& host, const std::string& dir, const std::string& version) {
  // This replaces the whole PATH, so a case that needs a further folder must append it after this
  // function has run.
  host.env["PATH"] = dir + ";" + testing::kSystem;
  host.installTool(dir, "yt-dlp");
  // The line ending is part of what the program prints. The version expected from the upkeep has
  // none, so it must be stripped from the probe's answer.
  host.versionOutput["yt-dlp"] = version + "\r\n";
  // An upgrade shows only in what the next --version prints. The upkeep therefore has to probe
  // again to learn the new version, and the default ChildOutcome stands for a successful end.
  const auto bringNewer = [](FakeToolHost& h, const std::string&) {
    h.versionOutput["yt-dlp"] = std::string(kNewer) + "\r\n";
    return ChildOutcome();
  };
  // The same hook serves every winget package. Only yt-dlp's id changes yt-dlp's version; an
  // upgrade of deno succeeds without touching it.
  host.onUpgrade = [bringNewer](FakeToolHost& h, const std::string& id) {
    return id == "yt-dlp.yt-dlp" ? bringNewer(h, id) : ChildOutcome();
  };
  host.onSelfUpdate = bringNewer;
}

// Each row gives one installation, its age and the remembered state, and then everything the
// upkeep may show for it: commands, log, warning, returned version and state. All are checked in
// every row, so an unexpected extra command or log line fails too.
TEST(YtDlpUpkeep, UpgradesAStaleYtDlpOnceTheWayItWasInstalled) {
  struct Case {
    const char* name;
    std::string dir;
    const char* version;
    // Empty braces mean no earlier attempt and no flag. The flag, the second value, outweighs both
    // age checks: with it set, even the 8-day-old version tried ten days ago is upgraded.
    UpkeepState before;
    std::function<void(FakeToolHost&)> arrange;
    // Compared in order and in full, version probes included; an empty list means that no process
    // may start.
    std::vector<std::string> commands;
    std::vector<std::string> log;
    std::string warning;
    // An attempt stores today and clears the flag even when it fails, which is what holds off the
    // next try. The pip row attempts nothing, so it keeps its old date and only loses the flag,
    // and the next run does not repeat that message.
    UpkeepState after;  // when written
    bool written;
  };
  const UpkeepState triedToday{kToday, false};
  const std::string probe = ytDlpIn(kLinks) + " --version";
  const std::vector<Case> cases = {
      {"current from winget: nothing starts", kLinks, kCurrent, {}, {}, {}, {}, "", {}, false},
      {"stale from winget: upgraded and its version probed again", kLinks, kStale, {}, {},
       {kWingetUpgrade, probe}, {kUpgrading, kUpgraded}, "", triedToday, true},
      {"stale, tried ten days ago: named as before, not tried again", kLinks, kStale,
       {kTenDaysAgo, false}, {}, {}, {}, kStaleHint, {}, false},
      {"stale, tried 22 days ago: tried again", kLinks, kStale, {kWeeksAgo, false}, {},
       {kWingetUpgrade, probe}, {kUpgrading, kUpgraded}, "", triedToday, true},
      {"current, but the last run found it out of date: upgraded", kLinks, kCurrent,
       {kTenDaysAgo, true}, {}, {kWingetUpgrade, probe},
       {"INF yt-dlp's YouTube support failed in the last run; upgrading it with winget "
        "(winget upgrade --id yt-dlp.yt-dlp --exact)",
        kUpgraded},
       "", triedToday, true},
      {"stale, in winget's packages folder", "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\"
       "Packages\\yt-dlp.yt-dlp_Microsoft.Winget.Source_8wekyb3d8bbwe", kStale, {}, {},
       {kWingetUpgrade,
        "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Packages\\yt-dlp.yt-dlp_Microsoft."
        "Winget.Source_8wekyb3d8bbwe\\yt-dlp.exe --version"},
       {kUpgrading, kUpgraded}, "", triedToday, true},
      {"stale, yt-dlp's own program: its own updater", kOwnFolder, kStale, {}, {},
       {ytDlpIn(kOwnFolder) + " -U", ytDlpIn(kOwnFolder) + " --version"},
       {"INF yt-dlp is 47 days old; updating it with its own updater "
        "(C:\\Users\\dj\\bin\\yt-dlp.exe -U)",
        kUpgraded},
       "", triedToday, true},
      {"stale from pip: not upgraded, one line says what to do", kPipFolder, kStale,
       {kTenDaysAgo, true}, {}, {}, {},
       "yt-dlp's YouTube support failed in the last run; it was not installed with winget nor "
       "is it yt-dlp's own program, so it is not upgraded: update it the way it was installed "
       "(with pip: python3 -m pip install -U yt-dlp)",
       {kTenDaysAgo, false}, true},
      {"winget has nothing newer: one warning, not tried again for a while", kLinks, kStale, {},
       [](FakeToolHost& h) {
         // Takes the place of the arranged hook, so the version stays at 2026.11.01. The probe is
         // still expected after the failed upgrade, and this exit code is reported in words,
         // unlike the plain status 100 of the next row.
         h.onUpgrade = [](FakeToolHost&, const std::string&) {
           return ChildOutcome::exited(0x8A15002Bu);
         };
       },
       {kWingetUpgrade, probe}, {kUpgrading},
       "yt-dlp could not be upgraded (winget has no newer version); the run goes on with "
       "yt-dlp 2026.11.01: upgrade it by hand with: winget upgrade --id yt-dlp.yt-dlp --exact",
       triedToday, true},
      {"the own updater fails", kOwnFolder, kStale, {},
       [](FakeToolHost& h) {
         // The failure leaves yt-dlp as it was, and the advice names the updater's own command
         // rather than winget, since winget did not install this copy.
         h.onSelfUpdate = [](FakeToolHost&, const std::string&) { return ChildOutcome::exited(100); };
       },
       {ytDlpIn(kOwnFolder) + " -U", ytDlpIn(kOwnFolder) + " --version"},
       {"INF yt-dlp is 47 days old; updating it with its own updater "
        "(C:\\Users\\dj\\bin\\yt-dlp.exe -U)"},
       "yt-dlp could not be upgraded (exit status 100); the run goes on with yt-dlp "
       "2026.11.01: upgrade it by hand with: C:\\Users\\dj\\bin\\yt-dlp.exe -U",
       triedToday, true},
      {"deno from winget is upgraded with it", kLinks, kStale, {},
       [](FakeToolHost& h) { h.installTool(kLinks, "deno"); },
       {kWingetUpgrade, probe, kDenoUpgrade}, {kUpgrading, kUpgraded, kUpgradingDeno}, "",
       triedToday, true},
      {"deno's upgrade fails: its own warning, the run goes on", kLinks, kStale, {},
       [](FakeToolHost& h) {
         h.installTool(kLinks, "deno");
         // Replacing the hook also drops the arranged version change, so the yt-dlp branch has to
         // make it again; otherwise kUpgraded would not be logged.
         h.onUpgrade = [](FakeToolHost& host, const std::string& id) {
           if (id != "DenoLand.Deno") {
             host.versionOutput["yt-dlp"] = kNewer;
             return ChildOutcome();
           }
           // A process that did not finish carries an error in place of an exit status, and its
           // text ends up in the error field of the log line. Trouble with deno stays in the log
           // and leaves the returned warning empty.
           return ChildOutcome::notRun(Error("winget did not end within 180 s and was ended"));
         };
       },
       {kWingetUpgrade, probe, kDenoUpgrade},
       {kUpgrading, kUpgraded, kUpgradingDeno,
        "WRN deno could not be upgraded; the run goes on with the deno it has: upgrade it by "
        "hand with: winget upgrade --id DenoLand.Deno --exact "
        "error=\"winget did not end within 180 s and was ended\""},
       "", triedToday, true},
      {"a deno of its own is left alone", kLinks, kStale, {},
       [](FakeToolHost& h) {
         h.installTool(kOwnFolder, "deno");
         // The arranged PATH holds just yt-dlp's folder and the system's, so without this deno
         // would not be found and the row would pass for the wrong reason.
         h.env["PATH"] += std::string(";") + kOwnFolder;
       },
       {kWingetUpgrade, probe}, {kUpgrading, kUpgraded}, "", triedToday, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeToolHost host;
    arrangeYtDlp(host, c.dir, c.version);
    // Runs after arrangeYtDlp because it overrides hooks and extends the PATH set there. Rows
    // without a change hold an empty std::function, and calling that would throw.
    if (c.arrange) c.arrange(host);
    MemoryRecord record;
    record.state = c.before;
    tools::YtDlpUpkeep upkeep(host, host.winget, record);
    CapturedLog log;

    // The caller hands in the version it already knows, which is why no probe comes before the
    // upgrade in the expected commands.
    const tools::YtDlpUpkeep::Outcome outcome = upkeep.keepCurrent(ytDlpIn(c.dir), c.version, kToday);
    EXPECT_THAT(host.commands(), ElementsAreArray(c.commands));
    EXPECT_THAT(untimedLines(log), ElementsAreArray(c.log));
    EXPECT_EQ(outcome.warning, c.warning);
    // The expected version follows from the expected log: when its second line is kUpgraded the
    // new version must come back, otherwise the one passed in. The size check keeps rows with
    // fewer than two lines from reading past the end.
    EXPECT_EQ(outcome.version, c.log.size() > 1 && c.log[1] == kUpgraded ? kNewer : c.version);
    EXPECT_EQ(record.writes, c.written ? 1 : 0);
    if (c.written) {
      // Both states are compared in the text form that the state file uses, so a mismatch prints
      // readably.
      EXPECT_EQ(tools::formatUpkeepState(record.state), tools::formatUpkeepState(c.after));
    }
  }
}

// Every upgrade is started with the time limit, so a hung winget or updater cannot hold
// the run.
TEST(YtDlpUpkeep, EachUpgradeHasItsTimeLimit) {
  FakeToolHost host;
  arrangeYtDlp(host, kLinks, kStale);
  host.installTool(kLinks, "deno");
  MemoryRecord record;
  // Seven seconds differs from the default limit, so an upgrade that ignored the constructor's
  // value would be caught.
  tools::YtDlpUpkeep upkeep(host, host.winget, record, std::chrono::seconds(7));
  CapturedLog log;
  (void)upkeep.keepCurrent(ytDlpIn(kLinks), kStale, kToday);
  int limited = 0;
  for (const platform::ProcessSpec& spec : host.specs()) {
    // Leaves out the version probe, which is not an upgrade; the empty check comes first because
    // args[0] needs an element.
    if (spec.args.empty() || spec.args[0] != "upgrade") continue;
    EXPECT_EQ(spec.timeLimit, std::chrono::seconds(7));
    ++limited;
  }
  // One upgrade for yt-dlp and one for deno. Without this count the loop would also pass if it had
  // matched nothing.
  EXPECT_EQ(limited, 2);
  EXPECT_EQ(tools::kUpgradeTimeLimit, std::chrono::minutes(3));
}

// A preview decides as a run does and says what the run would start; it starts nothing
// and keeps nothing.
TEST(YtDlpUpkeep, APreviewSaysARunWouldUpgradeAndStartsNothing) {
  struct Case {
    std::string dir;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {kLinks,
       {kUpgrading, "WRN Preview: winget is not run; a run would upgrade yt-dlp", kUpgradingDeno,
        "WRN Preview: winget is not run; a run would upgrade deno"}},
      {kOwnFolder,
       {"INF yt-dlp is 47 days old; updating it with its own updater "
        "(C:\\Users\\dj\\bin\\yt-dlp.exe -U)",
        "WRN Preview: yt-dlp -U is not run; a run would upgrade yt-dlp", kUpgradingDeno,
        "WRN Preview: winget is not run; a run would upgrade deno"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    FakeToolHost host;
    arrangeYtDlp(host, c.dir, kStale);
    host.installTool(kLinks, "deno");
    // Needed for the row with yt-dlp in kOwnFolder, where deno's folder is not on the PATH yet. In
    // the other row the folder is merely listed twice.
    host.env["PATH"] += std::string(";") + kLinks;
    MemoryRecord record;
    // Takes the place of host.winget; the upkeep's own decisions run unchanged, which is why the
    // usual INF line still precedes each preview line.
    tools::PreviewInstaller preview;
    tools::YtDlpUpkeep upkeep(host, preview, record);
    CapturedLog log;
    const tools::YtDlpUpkeep::Outcome outcome = upkeep.keepCurrent(ytDlpIn(c.dir), kStale, kToday);
    EXPECT_THAT(host.commands(), ::testing::IsEmpty());
    EXPECT_THAT(untimedLines(log), ElementsAreArray(c.log));
    EXPECT_EQ(outcome.version, kStale);
    // A stored date would make the next real run believe that an upgrade had just been tried and
    // put it off.
    EXPECT_EQ(record.writes, 0);
  }
}

// Elsewhere nothing is upgraded: a stale yt-dlp is named, from three weeks on.
TEST(YtDlpUpkeep, OtherSystemsNameAStaleYtDlpAndStartNothing) {
  // The two versions sit on either side of the threshold: 27 November is 21 days before kToday and
  // gives no warning, 26 November is 22 days before and does.
  for (const auto& [version, stale] : {std::pair{"2026.11.27", false}, {"2026.11.26", true}}) {
    SCOPED_TRACE(version);
    FakeToolHost host;
    host.platform = {false, PathStyle::posix, ':', "/", "/home/dj"};
    host.env["PATH"] = "/usr/bin";
    host.installTool("/usr/bin", "yt-dlp");
    MemoryRecord record;
    // The flag that forces an upgrade on Windows has no effect here: the 21-day-old version still
    // gives no warning, and the flag is not cleared, since nothing is written.
    record.state.upgradeNeeded = true;
    tools::YtDlpUpkeep upkeep(host, host.winget, record);
    CapturedLog log;
    const tools::YtDlpUpkeep::Outcome outcome = upkeep.keepCurrent("/usr/bin/yt-dlp", version, kToday);
    EXPECT_THAT(host.commands(), ::testing::IsEmpty());
    EXPECT_THAT(untimedLines(log), ::testing::IsEmpty());
    EXPECT_EQ(outcome.warning,
              stale ? "yt-dlp is 22 days old; the video service changes often and an old yt-dlp "
                      "makes downloads fail: update it with the package manager it came from, "
                      "or with pip: python3 -m pip install -U yt-dlp"
                    : "");
    EXPECT_EQ(record.writes, 0);
  }
}

TEST(YtDlpUpkeep, ToolOriginByPath) {
  using tools::ToolOrigin;
  // Matching ignores letter case and the direction of slashes, and a package folder counts only if
  // its name starts with the id asked for. Python, scoop and chocolatey folders, a differently
  // named program file and a bare name without a folder all give other, which rules out both ways
  // of upgrading.
  const std::vector<std::pair<std::string, ToolOrigin>> cases = {
      {"C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links\\yt-dlp.exe", ToolOrigin::winget},
      {"c:/users/dj/appdata/local/microsoft/winget/packages/YT-DLP.YT-DLP_Microsoft.Winget.Source_8wekyb3d8bbwe/yt-dlp.exe",
       ToolOrigin::winget},
      {"C:\\Program Files\\WinGet\\Links\\yt-dlp.exe", ToolOrigin::winget},
      // Another package's folder is not yt-dlp's.
      {"C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Packages\\Other.Tool_x\\yt-dlp.exe",
       ToolOrigin::ownProgram},
      {"D:\\Tools\\yt-dlp.exe", ToolOrigin::ownProgram},
      {"C:\\Users\\dj\\AppData\\Roaming\\Python\\Python312\\Scripts\\yt-dlp.exe", ToolOrigin::other},
      {"C:\\Users\\dj\\scoop\\shims\\yt-dlp.exe", ToolOrigin::other},
      {"C:\\ProgramData\\chocolatey\\bin\\yt-dlp.exe", ToolOrigin::other},
      {"C:\\Tools\\yt-dlp_x86.exe", ToolOrigin::other},
      {"yt-dlp", ToolOrigin::other},
  };
  for (const auto& [path, origin] : cases) {
    EXPECT_EQ(tools::toolOrigin(path, "yt-dlp.yt-dlp"), origin) << path;
  }
  // The same rule with deno's id shows that the package is taken from the argument and not fixed
  // to yt-dlp.
  EXPECT_EQ(tools::toolOrigin("C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Packages\\"
                              "DenoLand.Deno_Microsoft.Winget.Source_8wekyb3d8bbwe\\deno.exe",
                              "DenoLand.Deno"),
            ToolOrigin::winget);
}

// The state file: a lost or damaged one reads as no state (which costs at most an
// upgrade), and what a run writes the next one reads.
TEST(YtDlpUpkeep, TheStateFileSurvivesRunsAndDamageOnlyCostsAnUpgrade) {
  testing::TempDir temp;
  // Nothing in the test creates the Tunevane folder, so the first write has to make it.
  const std::string path = joinPath({temp.path(), "Tunevane", "yt-dlp-upkeep.txt"});
  tools::FileUpkeepRecord record(path);
  EXPECT_EQ(tools::formatUpkeepState(record.read()), "");  // none yet

  record.write({kTenDaysAgo, false});
  // Reads the state, sets the flag and writes it back. The date from the write before must
  // survive, as the two lines checked next show.
  tools::noteYtDlpOutOfDate(record);
  EXPECT_EQ(testing::readFile(path), "last-upgrade 2026-12-08\nupgrade-needed\n");
  // A fresh object on the same path stands for the next run, so the values must come from the file
  // and not from memory.
  const UpkeepState read = tools::FileUpkeepRecord(path).read();
  EXPECT_TRUE(read.upgradeNeeded);
  // Ends the test here if there is no date, because the next check dereferences the optional.
  ASSERT_TRUE(read.lastUpgrade);
  EXPECT_EQ(read.lastUpgrade->day, 8);

  // The first has a well-formed line with an impossible month and day, the last a two-digit year
  // and a flag word with an extra character. Neither may be accepted in part: the whole state has
  // to read as empty.
  for (const char* damaged : {"last-upgrade 2026-13-45\n", "\xff\xfe garbage\0\n",
                              "last-upgrade 26-12-08\nupgrade-needed?\n"}) {
    testing::writeFile(path, damaged);
    EXPECT_EQ(tools::formatUpkeepState(record.read()), "") << damaged;
  }
  testing::writeFile(path, std::string(5000, 'x'));  // not ours
  EXPECT_EQ(tools::formatUpkeepState(record.read()), "");
  // A record that cannot be written is no failure; one without a place keeps nothing.
  tools::FileUpkeepRecord blocked(joinPath({path, "below-a-file.txt"}));
  // The parent in this path is a regular file, so no folder can be made there. The write has to
  // return quietly, and the read after it finds no state.
  blocked.write({kToday, true});
  EXPECT_EQ(tools::formatUpkeepState(blocked.read()), "");
  tools::FileUpkeepRecord none("");
  none.write({kToday, true});
  EXPECT_EQ(tools::formatUpkeepState(none.read()), "");
}

}  // namespace
}  // namespace tunevane
