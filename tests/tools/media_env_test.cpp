// ffmpeg provisioning, the one-time media set-up and the diagnostics against a scripted
// system.
#include "tools/media_env.h"
#include "tools/package_installer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_tool_host.h"
#include "log_lines.h"
#include "support/log_capture.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using platform::DirEntry;
using platform::EntryKind;
using testing::CapturedLog;
using testing::FakeToolHost;
using testing::kMachineEnvKey;
using testing::kRegMachine;
using testing::kRegUser;
using testing::kSystem;
using testing::kUserEnvKey;
using testing::regQueryOutput;
using testing::untimedLines;
using testing::kWingetReset;

// A day on which the fake host's yt-dlp (2024.08.06) is still recent.
constexpr platform::LocalTime kRecentDay{2024, 8, 20};

// The scenario loops put this in LOCALAPPDATA. kPackages below is the same folder plus
// Microsoft\WinGet\Packages, so the two strings have to change together.
constexpr const char* kLocal = "C:\\Users\\dj\\AppData\\Local";
constexpr const char* kPackages = "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Packages";
constexpr const char* kProgramFiles = "C:\\Program Files\\ffmpeg\\bin";
constexpr const char* kProgramFilesX86 = "C:\\Program Files (x86)\\ffmpeg\\bin";
// This line and kInstall are compared whole with what untimedLines returns, so any change to the
// logged wording must be made here too.
constexpr const char* kReset = "INF ffmpeg not found; resetting winget sources (winget source reset --force)";
constexpr const char* kInstall = "INF Installing ffmpeg via winget/Gyan (automatic command)";
// The command as the fake host records it. It starts with the bare word winget, which the preview
// test relies on when it sorts the winget commands out by prefix.
constexpr const char* kWingetInstall =
    "winget install -e --id Gyan.FFmpeg --accept-source-agreements "
    "--accept-package-agreements --silent";
// where.exe is expected by its full path in the system folder, so the program that does the
// searching is not itself looked up through PATH.
constexpr const char* kWhere = "C:\\Windows\\system32\\where.exe ffmpeg";
// One log entry that spans several lines. untimedLines takes off just the newline at the end, so
// the inner ones stay and the whole text compares as a single element.
const std::string kWarn =
    "WRN ffmpeg still NOT available in PATH. Please run manually in admin CMD:\n"
    "    winget source reset --force\n"
    "    winget install -e --id Gyan.FFmpeg --accept-source-agreements "
    "--accept-package-agreements --silent\n"
    "Then restart Tunevane.";
// The commands of a search that gets past `where`, in the order they are started. The install
// folders checked afterwards need no program, so a hit in Program Files, a hit in the packages
// folder and a complete failure all expect this same list.
const std::vector<std::string> kAllSteps = {kWingetReset, kWingetInstall, kWhere, kRegMachine,
                                            kRegUser};

// Builds the folder in which a package entry is searched: binOf("Gyan.FFmpeg_1") is kPackages
// followed by \Gyan.FFmpeg_1\ffmpeg\bin. The scenarios use it both to place ffmpeg.exe and to
// state the expected PATH entry.
std::string binOf(const std::string& package) {
  return std::string(kPackages) + "\\" + package + "\\ffmpeg\\bin";
}

// One row of the ffmpeg and deno tables: how the machine looks beforehand and what the call must
// leave behind. Log and commands are compared as complete ordered lists, so an extra step fails a
// row just as a missing one does.
struct Scenario {
  const char* name;
  // Runs after the loop has set PATH and LOCALAPPDATA, so a row can overwrite or erase those
  // defaults.
  std::function<void(FakeToolHost&)> arrange;
  bool result;
  std::vector<std::string> log;
  std::vector<std::string> commands;
  std::string path;                  // PATH afterwards
  // Compared by the ffmpeg test alone; the deno rows leave it empty.
  std::vector<std::string> listed;   // folders listed
};

// The rows follow the order of the search: PATH, winget reset and install, PATH again, `where`,
// the registry's two Path values, the two Program Files folders, then the packages folder and its
// entries. A row lets one of these succeed and so also shows that the later ones are not reached.
TEST(EnsureFfmpegAvailable, WalksTheStepsUntilFfmpegIsOnThePath) {
  // A std::string, so that the rows can join a literal to it with +. A folder that is found goes
  // in front: "C:\ffmpeg\bin;" + start.
  const std::string start = kSystem;
  const std::string userBin = "C:\\Users\\dj\\bin";
  // The wording for a hit in an install folder. Hits through `where` and through the registry are
  // logged differently, so the expected line also tells which step found the tool.
  const auto found = [](const std::string& dir) {
    return "INF ffmpeg found in: " + dir + " (added to PATH for process)";
  };
  const std::vector<Scenario> scenarios = {
      {"on the search path at once",
       [](FakeToolHost& h) { h.installTool(kSystem, "ffmpeg"); },
       true, {"INF ffmpeg available dir=C:\\Windows\\system32"}, {}, start, {}},
      {"installed by winget into a PATH folder",
       [](FakeToolHost& h) {
         // The tool appears during the install and not before, so the first lookup misses and the
         // one after winget succeeds. Its folder is already in PATH, which therefore stays as it
         // was, and `where` is not started.
         h.onInstall = [](FakeToolHost& host, const std::string& id) {
           if (id == "Gyan.FFmpeg") host.installTool(kSystem, "ffmpeg");
         };
       },
       true, {kReset, kInstall, "INF ffmpeg available in PATH: C:\\Windows\\system32"},
       {kWingetReset, kWingetInstall}, start, {}},
      {"through `where`, first of several lines",
       [](FakeToolHost& h) {
         h.installTool("C:\\ffmpeg\\bin", "ffmpeg");
         // Two lines with Windows line ends. The folder of the first is taken, without the \r, and
         // goes in front of PATH; the second line has no effect.
         h.whereOutput["ffmpeg"] = "C:\\ffmpeg\\bin\\ffmpeg.exe\r\nC:\\Other\\ffmpeg.exe\r\n";
       },
       true, {kReset, kInstall, "INF ffmpeg found via 'where' in: C:\\ffmpeg\\bin (added to process PATH)"},
       {kWingetReset, kWingetInstall, kWhere}, "C:\\ffmpeg\\bin;" + start, {}},
      {"`where` lists a copy in the folder we were started from first: it is passed over",
       [](FakeToolHost& h) {
         h.installTool("C:\\USERS\\dj\\Downloads", "ffmpeg");  // letter case as where prints it
         h.installTool("C:\\ffmpeg\\bin", "ffmpeg");
         // The first file does exist in the fake, so it is its folder that rules it out, and
         // reading has to go on to the second line instead of giving up.
         h.whereOutput["ffmpeg"] =
             "C:\\USERS\\dj\\Downloads\\ffmpeg.exe\r\nC:\\ffmpeg\\bin\\ffmpeg.exe\r\n";
       },
       true, {kReset, kInstall, "INF ffmpeg found via 'where' in: C:\\ffmpeg\\bin (added to process PATH)"},
       {kWingetReset, kWingetInstall, kWhere}, "C:\\ffmpeg\\bin;" + start, {}},
      {"`where` lists only the copy in the folder we were started from: it never reaches PATH",
       [](FakeToolHost& h) {
         h.installTool(testing::kLaunch, "ffmpeg");
         // With its one line refused, `where` counts as having found nothing: the registry and the
         // install folders are still tried, the packages folder is listed, and the call ends in
         // the warning with PATH unchanged.
         h.whereOutput["ffmpeg"] = std::string(testing::kLaunch) + "\\ffmpeg.exe\r\n";
       },
       false, {kReset, kInstall, kWarn}, kAllSteps, start, {kPackages}},
      {"`where` prints in the console's code page: a non-ASCII profile folder is found",
       [](FakeToolHost& h) {
         // Stands for the conversion from the console's code page, where the single byte 0x81 is
         // ü. Without that step the folder read from `where` would not match the UTF-8 name under
         // which the tool is installed.
         h.consoleText = [](std::string_view bytes) {
           std::string text(bytes);
           if (const auto at = text.find('\x81'); at != std::string::npos) text.replace(at, 1, "ü");
           return text;
         };
         h.installTool("C:\\Users\\Jürgen\\ffmpeg", "ffmpeg");
         // The hex escape ends at the r because r is no hex digit. A letter from a to f in that
         // place would be read as part of the escape.
         h.whereOutput["ffmpeg"] = "C:\\Users\\J\x81rgen\\ffmpeg\\ffmpeg.exe\r\n";
       },
       true, {kReset, kInstall, "INF ffmpeg found via 'where' in: C:\\Users\\Jürgen\\ffmpeg (added to process PATH)"},
       {kWingetReset, kWingetInstall, kWhere}, "C:\\Users\\Jürgen\\ffmpeg;" + start, {}},
      {"the registry's Path names the winget links folder through %USERPROFILE%",
       [](FakeToolHost& h) {
         // Needed to expand the registry value below. PATH must receive the expanded folder,
         // C:\Users\dj\..., and not the text with %USERPROFILE% in it.
         h.env["USERPROFILE"] = "C:\\Users\\dj";
         h.installTool("C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links", "ffmpeg");
         h.regOutput[kUserEnvKey] = regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path",
                                                   "%USERPROFILE%\\AppData\\Local\\Microsoft\\WinGet\\Links");
       },
       true, {kReset, kInstall, "INF ffmpeg available after PATH refresh: C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links"},
       kAllSteps, "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links;" + start, {}},
      {"`where` lists a missing file; the registry's user PATH has it, the machine's is empty",
       [&](FakeToolHost& h) {
         // No such file is installed in the fake, so the line from `where` is dropped without a
         // log entry and the search moves on to the registry.
         h.whereOutput["ffmpeg"] = "C:\\Gone\\ffmpeg.exe";
         h.installTool(userBin, "ffmpeg");
         // A Path value with nothing but spaces after its type. It must add no entry: the expected
         // PATH is userBin;start, with no empty part between or before them.
         h.regOutput[kMachineEnvKey] = "\r\nHKEY_LOCAL_MACHINE\\...\r\n    Path    REG_EXPAND_SZ    \r\n";
         h.regOutput[kUserEnvKey] = regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path", userBin);
       },
       true, {kReset, kInstall, "INF ffmpeg available after PATH refresh: " + userBin},
       kAllSteps, userBin + ";" + start, {}},
      {"both Program Files folders hold it: the first wins, packages are not listed",
       [](FakeToolHost& h) {
         h.installTool(kProgramFiles, "ffmpeg");
         h.installTool(kProgramFilesX86, "ffmpeg");
         // A third copy that would be found if the search went on. The empty list of listed
         // folders shows that it stopped at Program Files, and PATH gains that one folder alone.
         h.installTool(binOf("Gyan.FFmpeg_1"), "ffmpeg");
         h.folders[kPackages] = {{"Gyan.FFmpeg_1", EntryKind::directory}};
       },
       true, {kReset, kInstall, found(kProgramFiles)}, kAllSteps,
       std::string(kProgramFiles) + ";" + start, {}},
      {"Program Files (x86)",
       [](FakeToolHost& h) { h.installTool(kProgramFilesX86, "ffmpeg"); },
       true, {kReset, kInstall, found(kProgramFilesX86)}, kAllSteps,
       std::string(kProgramFilesX86) + ";" + start, {}},
      {"ffmpeg.exe directly in the packages folder comes before its entries",
       [](FakeToolHost& h) {
         h.installTool(kPackages, "ffmpeg");
         h.installTool(binOf("Gyan.FFmpeg_1"), "ffmpeg");
         // The entry is set up so that listing would give a hit too. The row expects no listing,
         // since ffmpeg.exe in the packages folder itself is checked first.
         h.folders[kPackages] = {{"Gyan.FFmpeg_1", EntryKind::directory}};
       },
       true, {kReset, kInstall, found(kPackages)}, kAllSteps,
       std::string(kPackages) + ";" + start, {}},
      {"package entries in name order: files, links and folders without ffmpeg are passed over",
       [](FakeToolHost& h) {
         // Each of the five names gets an ffmpeg.exe, so A.file and B.link are refused for their
         // kind and not because the program is missing.
         for (const char* name : {"A.file", "B.link", "C.empty", "Gyan.FFmpeg_1", "Gyan.FFmpeg_2"}) {
           h.installTool(binOf(name), "ffmpeg");
         }
         // Takes the program away again from C.empty: a real folder without ffmpeg must not end
         // the walk. Gyan.FFmpeg_1 is then the first that fits, and Gyan.FFmpeg_2 is not used
         // although it would fit as well.
         h.files.erase(binOf("C.empty") + "\\ffmpeg.exe");
         h.folders[kPackages] = {{"A.file", EntryKind::file},
                                 {"B.link", EntryKind::link},
                                 {"C.empty", EntryKind::directory},
                                 {"Gyan.FFmpeg_1", EntryKind::directory},
                                 {"Gyan.FFmpeg_2", EntryKind::directory}};
       },
       true, {kReset, kInstall, found(binOf("Gyan.FFmpeg_1"))}, kAllSteps,
       binOf("Gyan.FFmpeg_1") + ";" + start, {kPackages}},
      {"LOCALAPPDATA unset: the packages folder is taken against the working directory",
       [](FakeToolHost& h) {
         h.env.erase("LOCALAPPDATA");
         h.installTool("Microsoft\\WinGet\\Packages\\P\\ffmpeg\\bin", "ffmpeg");
         h.folders["Microsoft\\WinGet\\Packages"] = {{"P", EntryKind::directory}};
       },
       true, {kReset, kInstall, found("Microsoft\\WinGet\\Packages\\P\\ffmpeg\\bin")}, kAllSteps,
       "Microsoft\\WinGet\\Packages\\P\\ffmpeg\\bin;" + start, {"Microsoft\\WinGet\\Packages"}},
      {"LOCALAPPDATA empty: the same",
       [](FakeToolHost& h) {
         // An empty value must not become a path that starts with a backslash. The expected folder
         // is the same relative one as when the variable is unset.
         h.env["LOCALAPPDATA"] = "";
         h.installTool("Microsoft\\WinGet\\Packages", "ffmpeg");
       },
       true, {kReset, kInstall, found("Microsoft\\WinGet\\Packages")}, kAllSteps,
       "Microsoft\\WinGet\\Packages;" + start, {}},
      {"a packages folder that cannot be listed gives nothing",
       [](FakeToolHost& h) { h.installTool(binOf("Gyan.FFmpeg_1"), "ffmpeg"); },
       false, {kReset, kInstall, kWarn}, kAllSteps, start, {kPackages}},
      {"a hit that the lookup still cannot use stays in PATH",
       [](FakeToolHost& h) {
         h.installTool(kProgramFiles, "ffmpeg");
         // The file is there, so its folder passes the check for ffmpeg.exe and is put into PATH,
         // but the lookup that follows refuses it. The result is false, no "found in" line is
         // logged, and the packages folder is not tried after this hit.
         h.unrunnable.insert(std::string(kProgramFiles) + "\\ffmpeg.exe");
       },
       false, {kReset, kInstall, kWarn}, kAllSteps, std::string(kProgramFiles) + ";" + start, {}},
  };
  // A new log and host for each row, so no PATH entry, command or log line carries over from one
  // scenario to the next.
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    CapturedLog log;
    FakeToolHost host;
    host.env["PATH"] = start;
    host.env["LOCALAPPDATA"] = kLocal;
    s.arrange(host);

    EXPECT_EQ(tools::ensureFfmpegAvailable(host, host.winget), s.result);
    EXPECT_THAT(untimedLines(log), ElementsAreArray(s.log));
    EXPECT_THAT(host.commands(), ElementsAreArray(s.commands));
    EXPECT_EQ(host.path(), s.path);
    EXPECT_THAT(host.listed(), ElementsAreArray(s.listed));
    // Every program works in the system folder, never in the one we were started from.
    for (const platform::ProcessSpec& spec : host.specs()) {
      EXPECT_EQ(spec.workingDir, kSystem) << spec.program;
    }
  }
}

// Away from Windows a single PATH lookup decides, and a miss leads straight to the warning.
TEST(EnsureFfmpegAvailable, OtherSystemsOnlySearchThePath) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    CapturedLog log;
    FakeToolHost host;
    // The false marks a system other than Windows; with it come POSIX paths and the colon that
    // separates PATH entries.
    host.platform = {false, PathStyle::posix, ':'};
    host.env["PATH"] = "/usr/local/bin:/usr/bin";
    // Set, together with the Program Files copy below, so that a Windows step taken by mistake
    // would have something to find and would show in the result or in the listed folders.
    host.env["LOCALAPPDATA"] = kLocal;
    host.installTool(kProgramFiles, "ffmpeg");  // means nothing here
    if (present) host.installTool("/usr/bin", "ffmpeg");

    EXPECT_EQ(tools::ensureFfmpegAvailable(host, host.winget), present);
    if (present) {
      EXPECT_THAT(untimedLines(log), ElementsAre("INF ffmpeg available dir=/usr/bin"));
    } else {
      // The hint names the system's package manager in place of the winget commands. It is one log
      // entry, inner newlines included.
      EXPECT_THAT(untimedLines(log),
                  ElementsAre("WRN ffmpeg still NOT available in PATH. Please install it with "
                              "the system's package manager, for example:\n"
                              "    sudo apt install ffmpeg\nThen restart Tunevane."));
    }
    // Holds in both rounds: not even `where` is started, and PATH keeps its two entries.
    EXPECT_THAT(host.commands(), IsEmpty());
    EXPECT_THAT(host.listed(), IsEmpty());
    EXPECT_EQ(host.path(), "/usr/local/bin:/usr/bin");
  }
}

// deno, which yt-dlp needs for YouTube, is provisioned as ffmpeg is, short of the install
// folders: winget puts it in a folder that it names in the registry's Path.
TEST(EnsureDenoAvailable, WalksTheStepsUntilDenoAnswersItsVersionProbe) {
  const std::string start = kSystem;
  const std::string links = "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links";
  const char* reset = "INF deno not found; resetting winget sources (winget source reset --force)";
  const char* install = "INF Installing deno via winget/DenoLand (automatic command)";
  const char* wingetInstall =
      "winget install -e --id DenoLand.Deno --accept-source-agreements "
      "--accept-package-agreements --silent";
  // Unlike ffmpeg, deno is accepted only after it has been started with --version. These probes
  // therefore appear among the expected commands wherever a copy is found, with the full path of
  // that copy.
  const std::string probe = start + "\\deno.exe --version";
  const std::string linksProbe = links + "\\deno.exe --version";
  const char* where = "C:\\Windows\\system32\\where.exe deno";
  // Logged once per failed probe, so the number of these lines tells how many lookups came upon
  // the broken copy.
  const std::string failed = "DBG deno failed its version test: " + start + "\\deno.exe";
  const std::string warn =
      "WRN deno still NOT available in PATH; yt-dlp needs it as its JavaScript runtime to get "
      "YouTube's formats, so YouTube downloads may fail. Please run manually in admin CMD:\n"
      "    winget install -e --id DenoLand.Deno --accept-source-agreements "
      "--accept-package-agreements --silent\n"
      "Then restart Tunevane.";
  const std::vector<Scenario> scenarios = {
      {"on the search path at once",
       [](FakeToolHost& h) { h.installTool(kSystem, "deno"); },
       true, {"INF deno available dir=C:\\Windows\\system32"}, {probe}, start, {}},
      {"installed by winget into a PATH folder",
       [](FakeToolHost& h) {
         // Before the install there is no deno to start, so the single expected probe belongs to
         // the lookup after winget.
         h.onInstall = [](FakeToolHost& host, const std::string& id) {
           if (id == "DenoLand.Deno") host.installTool(kSystem, "deno");
         };
       },
       true, {reset, install, "INF deno available in PATH: C:\\Windows\\system32"},
       {kWingetReset, wingetInstall, probe}, start, {}},
      {"through `where`",
       [](FakeToolHost& h) {
         h.installTool("C:\\deno", "deno");
         // The copy that `where` reports is probed by its own full path before its folder is added
         // to PATH.
         h.whereOutput["deno"] = "C:\\deno\\deno.exe\r\n";
       },
       true, {reset, install, "INF deno found via 'where' in: C:\\deno (added to process PATH)"},
       {kWingetReset, wingetInstall, where, "C:\\deno\\deno.exe --version"}, "C:\\deno;" + start, {}},
      {"winget's links folder, named in the registry's user Path",
       [&](FakeToolHost& h) {
         // This inner function runs later, when winget is called and arrange has already returned.
         // By reference it uses just links, a local of the test that is still alive then; the host
         // comes in as a parameter.
         h.onInstall = [&](FakeToolHost& host, const std::string&) {
           host.installTool(links, "deno");
           // The registry value appears during the install, so the row passes only if Path is read
           // after winget has run.
           host.regOutput[kUserEnvKey] =
               regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path", links);
         };
       },
       true, {reset, install, "INF deno available after PATH refresh: " + links},
       {kWingetReset, wingetInstall, where, kRegMachine, kRegUser, linksProbe}, links + ";" + start, {}},
      {"on the path but failing its version probe, and nothing better anywhere",
       [](FakeToolHost& h) {
         h.installTool(kSystem, "deno");
         // The copy is found three times: at the start, after winget and after the PATH refresh.
         // Hence three probes and three failure lines; `where` prints nothing here and adds none.
         // A tool that is present but does not run ends in the same warning as a missing one.
         h.failing.insert(std::string(kSystem) + "\\deno.exe");
       },
       false, {failed, reset, install, failed, failed, warn},
       {probe, kWingetReset, wingetInstall, probe, where, kRegMachine, kRegUser, probe}, start, {}},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    CapturedLog log;
    FakeToolHost host;
    host.env["PATH"] = start;
    host.env["LOCALAPPDATA"] = kLocal;
    s.arrange(host);

    EXPECT_EQ(tools::ensureDenoAvailable(host, host.winget), s.result);
    EXPECT_THAT(untimedLines(log), ElementsAreArray(s.log));
    EXPECT_THAT(host.commands(), ElementsAreArray(s.commands));
    EXPECT_EQ(host.path(), s.path);
    // The working folder is checked for the version probes as well as for winget, `where` and the
    // registry queries.
    for (const platform::ProcessSpec& spec : host.specs()) {
      EXPECT_EQ(spec.workingDir, kSystem) << spec.program;
    }
  }
}

TEST(EnsureDenoAvailable, OtherSystemsSearchThePathAndSayInOneLineHowToInstallIt) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    CapturedLog log;
    FakeToolHost host;
    host.platform = {false, PathStyle::posix, ':'};
    host.env["PATH"] = "/usr/local/bin:/usr/bin";
    // Placed in the first PATH folder, while the other round has no deno at all.
    if (present) host.installTool("/usr/local/bin", "deno");

    EXPECT_EQ(tools::ensureDenoAvailable(host, host.winget), present);
    const std::vector<std::string> lines = untimedLines(log);
    // An ASSERT because the checks below index lines[0]. It also means that a successful probe is
    // not logged separately.
    ASSERT_EQ(lines.size(), 1u);
    if (present) {
      EXPECT_EQ(lines[0], "INF deno available dir=/usr/local/bin");
    } else {
      // Just the start of the warning and the install command are fixed; the words between them
      // can change without breaking the test.
      EXPECT_THAT(lines[0], ::testing::StartsWith("WRN deno still NOT available in PATH; yt-dlp "
                                                  "needs it as its JavaScript runtime"));
      EXPECT_THAT(lines[0], ::testing::HasSubstr("curl -fsSL https://deno.land/install.sh | sh"));
      EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    }
    // The list need not be empty, since a deno that is present is started for its version probe.
    // What must not occur is winget.
    for (const std::string& command : host.commands()) {
      EXPECT_THAT(command, ::testing::Not(::testing::HasSubstr("winget"))) << command;
    }
  }
}

// With the three tools already on PATH, the four log lines give the order of the set-up: ffmpeg,
// then yt-dlp, then deno.
TEST(SetupMediaEnvOnce, RunsFfmpegThenYtDlpOnceAndLaterCallsDoNothing) {
  CapturedLog log;
  FakeToolHost host;
  host.env["PATH"] = kSystem;
  host.installTool(kSystem, "ffmpeg");
  host.installTool(kSystem, "yt-dlp");
  host.installTool(kSystem, "deno");
  tools::YtDlpLocator locator(host, host.winget);
  tools::MediaEnv media(host, host.winget, locator);

  media.setupMediaEnvOnce();
  EXPECT_THAT(untimedLines(log),
              ElementsAre("INF ffmpeg available dir=C:\\Windows\\system32",
                          "DBG binary passed test: C:\\Windows\\system32\\yt-dlp.exe",
                          "INF ✓ selected yt-dlp from PATH: C:\\Windows\\system32\\yt-dlp.exe",
                          "INF deno available dir=C:\\Windows\\system32"));
  // Taken between the two calls. The second call must leave the lookups, the commands and the four
  // log lines as they are, so it does not even check again whether the tools are there.
  const int lookups = host.lookups();
  const std::size_t commands = host.commands().size();
  media.setupMediaEnvOnce();
  EXPECT_EQ(host.lookups(), lookups);
  EXPECT_EQ(host.commands().size(), commands);
  EXPECT_EQ(log.lines().size(), 4u);
}

// A second call made while the first one is still working returns only after it.
TEST(SetupMediaEnvOnce, ACallDuringTheFirstWaitsForIt) {
  CapturedLog log;
  FakeToolHost host;
  host.env["PATH"] = kSystem;
  // Guards installing and release, which the set-up thread and the test thread use to signal each
  // other through changed.
  std::mutex mutex;
  std::condition_variable changed;
  bool installing = false;
  bool release = false;
  // The first set-up stops inside winget until released.
  host.onInstall = [&](FakeToolHost& h, const std::string& id) {
    // A unique_lock, because the wait below has to let go of the mutex while it sleeps; otherwise
    // the test could never take it to set release.
    std::unique_lock lock(mutex);
    installing = true;
    changed.notify_all();
    // Called once for each of the three packages. release stays true once set, so the first
    // install blocks and the later two pass straight through. The condition also covers a release
    // that comes before the wait and wake-ups without cause.
    changed.wait(lock, [&] { return release; });
    if (id == "Gyan.FFmpeg") h.installTool(kSystem, "ffmpeg");
    if (id == "yt-dlp.yt-dlp") h.installTool(kSystem, "yt-dlp");
    if (id == "DenoLand.Deno") h.installTool(kSystem, "deno");
  };
  tools::YtDlpLocator locator(host, host.winget);
  tools::MediaEnv media(host, host.winget, locator);

  // A jthread joins when it is destroyed. It is declared after the host, the locator and media, so
  // it is destroyed before them and they outlive the thread.
  std::jthread first([&] { media.setupMediaEnvOnce(); });
  {
    std::unique_lock lock(mutex);
    // Waits until the first call is inside winget. Without this the call below might be the one
    // that starts the set-up.
    changed.wait(lock, [&] { return installing; });
  }
  // launch::async forces a thread of its own. A deferred call would not run until get(), and
  // wait_for would then report deferred and not timeout.
  std::future<void> second = std::async(std::launch::async, [&] { media.setupMediaEnvOnce(); });
  // While the first is held, the second must not come back.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  {
    // release is changed under the mutex so that the change cannot fall between the waiter's check
    // and its going to sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  second.get();
  // The second came back after the whole set-up, yt-dlp included, and ran nothing itself.
  EXPECT_EQ(log.linesWith("ffmpeg available in PATH").size(), 1u);
  EXPECT_EQ(log.linesWith("✓ yt-dlp available in PATH after winget").size(), 1u);
  // One line for each of ffmpeg, yt-dlp and deno.
  EXPECT_EQ(log.linesWith("Installing").size(), 3u);
}

// What a set-up of three missing tools logged and started, over the run's installer or
// the preview's; winget installs nothing.
struct SetUpTrace {
  std::vector<std::string> log;
  std::vector<std::string> commands;
  // What the locator answers after the set-up.
  std::string ytDlp;
};

// Runs one complete set-up on a fresh host without tools. The two calls differ in the installer
// alone, so a difference between their traces comes from that.
SetUpTrace setUpMissingTools(bool preview) {
  CapturedLog log;
  FakeToolHost host;
  host.env["PATH"] = kSystem;
  host.env["LOCALAPPDATA"] = kLocal;
  tools::PreviewInstaller previewInstaller;
  // The cast gives both branches the base type, so the choice yields a reference to an existing
  // object, either the local preview installer or the one inside host, and no copy is made. The
  // locator and media must get the same installer.
  tools::PackageInstaller& installer =
      preview ? static_cast<tools::PackageInstaller&>(previewInstaller) : host.winget;
  tools::YtDlpLocator locator(host, installer);
  tools::MediaEnv media(host, installer, locator);
  media.setupMediaEnvOnce();
  // Braces evaluate from left to right: the log and the commands are taken before the locator is
  // asked, so nothing that question might log or start enters the trace.
  return {untimedLines(log), host.commands(), locator.getYtDlpBinaryWithFallback()};
}

// A preview's set-up walks the run's steps, lookups, `where`, the registry and the install
// folders in the same order, and where the run starts winget it logs one warning instead.
TEST(SetupMediaEnvOnce, APreviewWalksTheRunsStepsAndStartsNoWinget) {
  const std::string preview = "WRN Preview: winget is not run; a run would install the missing tool";
  const SetUpTrace run = setUpMissingTools(false);
  const SetUpTrace seen = setUpMissingTools(true);

  // The run's commands without those that start winget. `where` and the registry queries stay, in
  // their order, and become what the preview is expected to start.
  std::vector<std::string> runWithoutWinget;
  for (const std::string& command : run.commands) {
    if (!command.starts_with("winget ")) runWithoutWinget.push_back(command);
  }
  // Reset and install, for each of the three tools.
  ASSERT_EQ(run.commands.size() - runWithoutWinget.size(), 6u);
  EXPECT_THAT(seen.commands, ElementsAreArray(runWithoutWinget));
  // Stricter than the prefix test above: the word must not occur anywhere in a command, for
  // instance behind a folder.
  for (const std::string& command : seen.commands) {
    EXPECT_THAT(command, ::testing::Not(::testing::HasSubstr("winget"))) << command;
  }
  EXPECT_THAT(seen.commands, ::testing::Contains(kWhere));  // the lookup went on

  // The preview's expected log is derived from the run's: after each line that announces a winget
  // reset or install comes one warning, and the rest is the same line for line.
  std::vector<std::string> runWithWarnings;
  for (const std::string& line : run.log) {
    runWithWarnings.push_back(line);
    if (line.find("resetting winget sources") != std::string::npos ||
        line.starts_with("INF Installing ")) {
      runWithWarnings.push_back(preview);
    }
  }
  EXPECT_THAT(seen.log, ElementsAreArray(runWithWarnings));
  // Two requests for each of three tools. The count makes sure the loop above really inserted
  // warnings: had it recognised no line, both logs could agree without a single one.
  EXPECT_EQ(std::count(seen.log.begin(), seen.log.end(), preview), 6);
  // With nothing installed the locator falls back to the bare name, in the preview as in the run.
  EXPECT_EQ(seen.ytDlp, "yt-dlp");
  EXPECT_EQ(seen.ytDlp, run.ytDlp);

  // Each request ends as a winget that could not start would.
  tools::PreviewInstaller installer;
  for (const platform::ChildOutcome& outcome :
       {installer.resetSources(), installer.install("Gyan.FFmpeg")}) {
    EXPECT_EQ(outcome.how(), platform::ChildOutcome::How::notRun);
    EXPECT_EQ(outcome.error().message(), "a preview installs nothing");
  }
}

TEST(LogMediaDiagnostics, LogsThePathAndBothVersionsFromTheCachedAnswer) {
  CapturedLog log;
  FakeToolHost host;
  host.env["PATH"] = kSystem;
  host.installTool(kSystem, "ffmpeg");
  host.installTool(kSystem, "yt-dlp");
  host.installTool(kSystem, "deno");
  // Blank space and line ends around the version must be trimmed away before it is logged. The
  // date is 14 days before kRecentDay, so no warning about age is expected.
  host.versionOutput["yt-dlp"] = "\r\n  2024.08.06 \r\n";
  tools::YtDlpLocator locator(host, host.winget);
  tools::MediaEnv media(host, host.winget, locator);
  media.setupMediaEnvOnce();
  const int lookups = host.lookups();
  // The set-up has already logged its own lines. They are skipped below, so that the diagnostics'
  // lines are compared alone.
  const std::size_t before = log.lines().size();

  tools::logMediaDiagnostics(host, locator, kRecentDay);
  // The diagnostics use the path the locator already holds and look nothing up again.
  EXPECT_EQ(host.lookups(), lookups);
  const std::vector<std::string> lines = untimedLines(log);
  // Values that contain spaces are logged in quotes, such as ffmpeg_version, while plain ones like
  // yt_dlp_version=2024.08.06 are not.
  EXPECT_THAT(std::vector<std::string>(lines.begin() + before, lines.end()),
              ElementsAre("INF Using yt-dlp binary yt_dlp=C:\\Windows\\system32\\yt-dlp.exe",
                          "INF yt-dlp version yt_dlp_version=2024.08.06",
                          "INF ffmpeg available ffmpeg=ffmpeg "
                          "ffmpeg_version=\"ffmpeg version 7.0-full_build\"",
                          "INF deno available deno=deno "
                          "deno_version=\"deno 2.1.4 (stable, release, x86_64-pc-windows-msvc)\""));
  const std::vector<platform::ProcessSpec> specs = host.specs();
  // Keeps size() - 3 below from wrapping round. The last three programs started are yt-dlp, ffmpeg
  // and deno, after those of the set-up.
  ASSERT_GE(specs.size(), 3u);
  const platform::ProcessSpec& ytDlp = specs[specs.size() - 3];
  const platform::ProcessSpec& ffmpeg = specs[specs.size() - 2];
  EXPECT_EQ(specs.back().program, "deno");
  EXPECT_THAT(specs.back().args, ElementsAre("--version"));
  // yt-dlp is started by the full path that the locator chose, ffmpeg and deno by their bare
  // names. ffmpeg also takes -version with a single dash.
  EXPECT_EQ(ytDlp.program, "C:\\Windows\\system32\\yt-dlp.exe");
  EXPECT_THAT(ytDlp.args, ElementsAre("--version"));
  EXPECT_EQ(ffmpeg.program, "ffmpeg");
  EXPECT_THAT(ffmpeg.args, ElementsAre("-version"));
  EXPECT_TRUE(ytDlp.mergeOutput && ffmpeg.mergeOutput);
}

// A failing yt-dlp must not keep ffmpeg from being reported. deno is missing in both cases and
// adds no line to the expected log.
TEST(LogMediaDiagnostics, ReportsFailuresAsWarningsAndGoesOn) {
  struct Case {
    const char* name;
    std::function<void(FakeToolHost&)> arrange;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      // The locator kept the bare name; the run finds the failing one again.
      {"failing yt-dlp, ffmpeg output on one line",
       [](FakeToolHost& h) {
         h.installTool(kSystem, "yt-dlp");
         h.failing.insert("C:\\Windows\\system32\\yt-dlp.exe");
         h.installTool(kSystem, "ffmpeg");
         // No line end at all, just spaces around the text: the whole output, trimmed, is the
         // version.
         h.versionOutput["ffmpeg"] = "  ffmpeg version n7.1 ";
       },
       {"INF Using yt-dlp binary yt_dlp=yt-dlp",
        "WRN yt-dlp --version failed error=\"exit status 1\"",
        "INF ffmpeg available ffmpeg=ffmpeg ffmpeg_version=\"ffmpeg version n7.1\""}},
      {"neither tool to be found",
       [](FakeToolHost&) {},
       {"INF Using yt-dlp binary yt_dlp=yt-dlp",
        "WRN yt-dlp --version failed error=\"exec: \\\"yt-dlp\\\": executable file not found in PATH\"",
        "WRN ffmpeg not available or failed ffmpeg=ffmpeg "
        "error=\"exec: \\\"ffmpeg\\\": executable file not found in PATH\""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeToolHost host;
    host.env["PATH"] = kSystem;
    c.arrange(host);
    tools::YtDlpLocator locator(host, host.winget);
    {
      // Takes up what the locator logs while it searches. Its scope ends before log begins, so the
      // comparison below sees the diagnostics' lines alone.
      CapturedLog quiet;
      locator.getYtDlpBinaryWithFallback();
    }
    CapturedLog log;
    tools::logMediaDiagnostics(host, locator, kRecentDay);
    EXPECT_THAT(untimedLines(log), ElementsAreArray(c.log));
  }
}

// The warning about an old yt-dlp follows the whole version report and comes back for
// the failed-tracks summary; the day is given, not taken from the clock.
TEST(LogMediaDiagnostics, NamesAYtDlpMoreThanThreeWeeksOldWithHowToUpdateIt) {
  // 22 days is the first age that warns: from 8 February 2024 it is 21 days to the 29th and one
  // more to 1 March. The case of the 9th comes to exactly 21 and stays silent.
  const std::string kWindowsHint =
      "WRN yt-dlp is 22 days old; the video service changes often and an old yt-dlp makes "
      "downloads fail: update it with: winget upgrade --id yt-dlp.yt-dlp";
  // From 10 April 2021 to 10 April 2024 are 1096 days, leap day included; 5 January lies 96 days
  // before the end of that, which leaves 1000. Other systems get the advice for pip and package
  // managers in place of winget.
  const std::string kOtherHint =
      "WRN yt-dlp is 1000 days old; the video service changes often and an old yt-dlp makes "
      "downloads fail: update it with the package manager it came from, or with pip: "
      "python3 -m pip install -U yt-dlp";
  struct Case {
    const char* version;
    platform::LocalTime today;
    // Chooses the platform, the folder that holds the tools and, through the expected warning, the
    // advice.
    bool windows;
    std::string warning;  // the extra line; empty for none
  };
  // A version counts when it starts with a real date, YYYY.MM.DD, and no further digit follows
  // directly: ".232653" after the date is accepted, "2023.03.045" is not. The malformed dates from
  // 2023 would be far older than three weeks if read loosely, so their silence shows that they
  // were refused.
  const std::vector<Case> cases = {
      {"2024.02.08", {2024, 3, 1}, true, kWindowsHint},          // 22 days, leap February
      {"2024.02.09", {2024, 3, 1}, true, ""},                    // exactly 21 days
      {"2021.04.10 (stand-in)", {2024, 1, 5}, false, kOtherHint},  // a suffix after the date
      {"2021.04.10.232653", {2024, 1, 5}, false, kOtherHint},    // a nightly build
      {"2025.06.30", {2025, 7, 1}, false, ""},                   // recent
      {"2030.01.01", {2025, 7, 1}, false, ""},                   // from the future
      {"stable@2023.03.04", {2025, 7, 1}, false, ""},            // not a date
      {"2023.13.04", {2025, 7, 1}, false, ""},                   // no such month
      {"2023.02.30", {2025, 7, 1}, false, ""},                   // no such day
      {"2023.03.045", {2025, 7, 1}, false, ""},                  // more than a date
      {"2023.3.4", {2025, 7, 1}, false, ""},
      {"", {2025, 7, 1}, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    FakeToolHost host;
    if (!c.windows) host.platform = {false, PathStyle::posix, ':'};
    const std::string dir = c.windows ? kSystem : "/usr/bin";
    host.env["PATH"] = dir;
    host.installTool(dir, "yt-dlp");
    host.installTool(dir, "ffmpeg");
    // For the empty version the output is a lone newline, which must neither warn nor stop the
    // report.
    host.versionOutput["yt-dlp"] = std::string(c.version) + "\n";
    tools::YtDlpLocator locator(host, host.winget);
    {
      CapturedLog quiet;
      locator.getYtDlpBinaryWithFallback();
    }
    CapturedLog log;
    const std::string returned = tools::logMediaDiagnostics(host, locator, c.today);
    const std::vector<std::string> lines = untimedLines(log);
    // The lines for the yt-dlp binary, its version and ffmpeg come first in each case; deno is not
    // installed and adds none. The ASSERT protects the access to lines[2].
    ASSERT_GE(lines.size(), 3u);
    EXPECT_THAT(lines[2], ::testing::StartsWith("INF ffmpeg available"));
    if (c.warning.empty()) {
      EXPECT_EQ(lines.size(), 3u);
      EXPECT_EQ(returned, "");
    } else {
      // The first three lines are left open. What counts is that the warning is the fourth and
      // last.
      EXPECT_THAT(lines, ElementsAre(::testing::_, ::testing::_, ::testing::_, c.warning));
      // The returned text is the logged message without its level, so the caller can print it
      // again as it is.
      EXPECT_EQ("WRN " + returned, c.warning);
    }
  }
}

}  // namespace
}  // namespace tunevane
