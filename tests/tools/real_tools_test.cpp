// The provisioning on the real system: the platform's lookup, real child processes and
// stand-in tools (copies of this program, see support/tool_stub.h). On Windows (under
// Wine) also winget (a stand-in), the real cmd and the real reg.
//
// Wine's `where` prints nothing and succeeds, so the step that adds the folder `where`
// names to PATH cannot be shown here: these runs prove that `where` giving nothing leads
// on to the registry, and the scripted-host tests prove the `where` step itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/path.h"
#include "log_lines.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/tool_platform.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/tool_stub.h"
#include "tools/media_env.h"
#include "tools/tool_steps.h"
#include "tools/ytdlp_upkeep.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::CapturedLog;
using testing::ScopedEnv;
using testing::TempDir;
using testing::installToolStub;
using testing::readFile;
using testing::untimedLines;
using testing::writeFile;

const platform::ToolPlatform kFacts = platform::nativeToolPlatform();

std::string dirIn(const TempDir& temp, const std::string& name) {
  return joinPath({temp.path(), name});
}

// PATH for a run: `dirs` first, then (on Windows) the system's folders so that cmd and reg
// are found; nothing else, so no installed yt-dlp or ffmpeg is seen.
std::string pathOf(const std::vector<std::string>& dirs) {
  std::string path;
  for (const std::string& dir : dirs) path += dir + kFacts.pathListSeparator;
  if (kFacts.windowsTools) path += platform::getEnv("PATH").value_or("");
  return path;
}

TEST(RealTools, FindsStandInsOnThePathAndLogsTheirVersions) {
  TempDir temp;
  const std::string bin = dirIn(temp, "bin");
  const std::string ytDlp = installToolStub(bin, "yt-dlp");
  installToolStub(bin, "ffmpeg");
  installToolStub(bin, "deno");
  ScopedEnv path("PATH", pathOf({bin}));
  CapturedLog log;
  tools::YtDlpLocator locator(tools::systemToolHost(), tools::systemPackageInstaller());
  tools::MediaEnv media(tools::systemToolHost(), tools::systemPackageInstaller(), locator);

  media.setupMediaEnvOnce();
  tools::logMediaDiagnostics(tools::systemToolHost(), locator);
  EXPECT_THAT(untimedLines(log),
              ElementsAre("INF ffmpeg available dir=" + bin, "DBG binary passed test: " + ytDlp,
                          "INF ✓ selected yt-dlp from PATH: " + ytDlp,
                          "INF deno available dir=" + bin,
                          "INF Using yt-dlp binary yt_dlp=" + ytDlp,
                          std::string("INF yt-dlp version yt_dlp_version=") + testing::kStubYtDlpVersion,
                          std::string("INF ffmpeg available ffmpeg=ffmpeg ffmpeg_version=\"") +
                              testing::kStubFfmpegVersion + "\"",
                          std::string("INF deno available deno=deno deno_version=\"") +
                              testing::kStubDenoVersion + "\""));
}

TEST(RealTools, NothingToFindEndsInTheWarnings) {
  TempDir temp;
  const std::string bin = dirIn(temp, "bin");
  const std::string broken = installToolStub(bin, "yt-dlp");
  writeFile(broken + ".fail", "");  // fails its version run: counts as missing
  ScopedEnv path("PATH", pathOf({bin}));
  ScopedEnv local("LOCALAPPDATA", temp.path());
  CapturedLog log;
  tools::YtDlpLocator locator(tools::systemToolHost(), tools::systemPackageInstaller());
  tools::MediaEnv media(tools::systemToolHost(), tools::systemPackageInstaller(), locator);

  media.setupMediaEnvOnce();
  EXPECT_EQ(locator.getYtDlpBinaryWithFallback(), "yt-dlp");
  EXPECT_THAT(log.linesWith("binary failed version test: " + broken + " - exit status 3"),
              ::testing::Not(::testing::IsEmpty()));
  EXPECT_EQ(log.linesWith("WRN ffmpeg still NOT available in PATH.").size(), 1u);
  EXPECT_EQ(log.linesWith("WRN yt-dlp still NOT available in PATH.").size(), 1u);
  EXPECT_EQ(log.linesWith("WRN deno still NOT available in PATH; yt-dlp needs it").size(), 1u);
  EXPECT_EQ(log.linesWith(kFacts.windowsTools ? "Please run manually in admin CMD:"
                                              : "sudo apt install").size(),
            kFacts.windowsTools ? 3u : 2u);
}

// Windows from here on: winget, cmd and the registry.
class RealWindowsTools : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kFacts.windowsTools) GTEST_SKIP() << "winget, where and the registry are Windows steps";
    userPath_ = tools::queryRegistryValue(tools::systemToolHost(), "HKCU", "Environment", "Path");
    winget_ = dirIn(temp_, "winget");
    installToolStub(winget_, "winget");
  }
  void TearDown() override {
    if (!kFacts.windowsTools) return;
    // The stand-in winget may have written the user's Path: put it back.
    platform::ProcessSpec reg;
    reg.program = "reg";
    reg.args = userPath_.empty()
                   ? std::vector<std::string>{"delete", "HKCU\\Environment", "/v", "Path", "/f"}
                   : std::vector<std::string>{"add", "HKCU\\Environment", "/v", "Path", "/t",
                                              "REG_EXPAND_SZ", "/d", userPath_, "/f"};
    (void)platform::systemProcessRunner().run(reg);
  }
  std::string wingetCalls() const { return readFile(joinPath({winget_, "winget.calls"})); }

  TempDir temp_;
  std::string winget_;
  std::string userPath_;
};

TEST_F(RealWindowsTools, YtDlpInstalledByWingetIsFoundThroughTheRegistry) {
  const std::string target = dirIn(temp_, "installed");
  writeFile(joinPath({winget_, "winget.target"}), target);
  writeFile(joinPath({winget_, "winget.register"}), "");
  ScopedEnv path("PATH", pathOf({winget_}));
  CapturedLog log;
  tools::YtDlpLocator locator(tools::systemToolHost(), tools::systemPackageInstaller());

  const std::string found = locator.getYtDlpBinaryWithFallback();
  EXPECT_EQ(found, joinPath({target, "yt-dlp.exe"}));
  EXPECT_THAT(untimedLines(log),
              ElementsAre("INF yt-dlp not found; resetting winget sources (winget source reset --force)",
                          "INF Installing yt-dlp via winget (automatic command)",
                          "DBG binary passed test: " + found,
                          "INF ✓ yt-dlp available after PATH refresh: " + target));
  EXPECT_EQ(wingetCalls(),
            "source reset --force\n"
            "install -e --id yt-dlp.yt-dlp --accept-source-agreements "
            "--accept-package-agreements --silent\n");
  EXPECT_TRUE(platform::getEnv("PATH").value_or("").starts_with(target + ";"));
  // Children started from now on find it by name.
  platform::ProcessSpec byName;
  byName.program = "yt-dlp";
  byName.args = {"--version"};
  byName.stdoutMode = platform::StreamMode::capture;
  const platform::ProcessResult run = platform::systemProcessRunner().run(byName);
  EXPECT_TRUE(run.status);
  EXPECT_THAT(run.out, HasSubstr(testing::kStubYtDlpVersion));
}

// deno, installed by winget during the run, is found through the registry's Path, and
// the children started afterwards (yt-dlp, which looks for it on PATH) find it by name.
TEST_F(RealWindowsTools, DenoInstalledByWingetIsFoundThroughTheRegistry) {
  const std::string target = dirIn(temp_, "links");
  writeFile(joinPath({winget_, "winget.target"}), target);
  writeFile(joinPath({winget_, "winget.register"}), "");
  ScopedEnv path("PATH", pathOf({winget_}));
  CapturedLog log;

  EXPECT_TRUE(
      tools::ensureDenoAvailable(tools::systemToolHost(), tools::systemPackageInstaller()));
  EXPECT_THAT(untimedLines(log),
              ElementsAre("INF deno not found; resetting winget sources (winget source reset --force)",
                          "INF Installing deno via winget/DenoLand (automatic command)",
                          "INF deno available after PATH refresh: " + target));
  EXPECT_EQ(wingetCalls(),
            "source reset --force\n"
            "install -e --id DenoLand.Deno --accept-source-agreements "
            "--accept-package-agreements --silent\n");
  platform::ProcessSpec byName;
  byName.program = "deno";
  byName.args = {"--version"};
  byName.stdoutMode = platform::StreamMode::capture;
  const platform::ProcessResult run = platform::systemProcessRunner().run(byName);
  EXPECT_TRUE(run.status);
  EXPECT_THAT(run.out, HasSubstr(testing::kStubDenoVersion));
}

TEST_F(RealWindowsTools, FfmpegInstalledByWingetIntoAPathFolder) {
  const std::string target = dirIn(temp_, "on-path");
  writeFile(joinPath({winget_, "winget.target"}), target);
  ScopedEnv path("PATH", pathOf({winget_, target}));
  CapturedLog log;

  EXPECT_TRUE(
      tools::ensureFfmpegAvailable(tools::systemToolHost(), tools::systemPackageInstaller()));
  EXPECT_THAT(untimedLines(log),
              ElementsAre("INF ffmpeg not found; resetting winget sources (winget source reset --force)",
                          "INF Installing ffmpeg via winget/Gyan (automatic command)",
                          "INF ffmpeg available in PATH: " + target));
  EXPECT_THAT(wingetCalls(), HasSubstr("install -e --id Gyan.FFmpeg "));
}

TEST_F(RealWindowsTools, FfmpegFromTheWinGetPackagesFolderInNameOrder) {
  const std::string packages = joinPath({temp_.path(), "Microsoft", "WinGet", "Packages"});
  const std::string first = joinPath({packages, "Gyan.FFmpeg_A", "ffmpeg", "bin"});
  installToolStub(joinPath({packages, "Gyan.FFmpeg_B", "ffmpeg", "bin"}), "ffmpeg");
  installToolStub(first, "ffmpeg");
  ScopedEnv local("LOCALAPPDATA", temp_.path());
  ScopedEnv path("PATH", pathOf({winget_}));
  CapturedLog log;

  EXPECT_TRUE(
      tools::ensureFfmpegAvailable(tools::systemToolHost(), tools::systemPackageInstaller()));
  EXPECT_EQ(log.linesWith("ffmpeg found in: " + first + " (added to PATH for process)").size(), 1u)
      << log.text();
  EXPECT_TRUE(platform::getEnv("PATH").value_or("").starts_with(first + ";"));
}

// The version report of a run with the upkeep, over `installer`: its log, the warning it
// returned, and how long it took.
struct UpkeepRun {
  std::vector<std::string> log;
  std::string warning;
  std::chrono::steady_clock::duration took;
  bool logs(const std::string& line) const {
    return std::find(log.begin(), log.end(), line) != log.end();
  }
};

UpkeepRun reportWithUpkeep(tools::UpkeepRecord& record, tools::PackageInstaller& installer,
                           std::chrono::milliseconds limit = tools::kUpgradeTimeLimit) {
  CapturedLog log;
  tools::YtDlpLocator locator(tools::systemToolHost(), installer);
  tools::YtDlpUpkeep upkeep(tools::systemToolHost(), installer, record, limit);
  const auto start = std::chrono::steady_clock::now();
  (void)locator.getYtDlpBinaryWithFallback();
  std::string warning =
      tools::logMediaDiagnostics(tools::systemToolHost(), locator, platform::localNow(), &upkeep);
  return {untimedLines(log), std::move(warning), std::chrono::steady_clock::now() - start};
}

// A stale yt-dlp in winget's Links folder is upgraded with the stand-in winget and its new
// version logged; the next run, with it current, starts no winget; after a run noted that
// its YouTube support failed, the next one upgrades it again although it is current.
TEST_F(RealWindowsTools, AStaleYtDlpFromWingetIsUpgradedOnceAndAgainAfterAnOutOfDateFailure) {
  const std::string links = joinPath({temp_.path(), "Microsoft", "WinGet", "Links"});
  const std::string ytDlp = installToolStub(links, "yt-dlp");
  writeFile(ytDlp + ".version", "2020.01.01");
  writeFile(joinPath({winget_, "winget.target"}), links);
  ScopedEnv path("PATH", pathOf({links, winget_}));
  tools::FileUpkeepRecord record(joinPath({temp_.path(), "Tunevane", "yt-dlp-upkeep.txt"}));
  const std::string upgrade =
      "upgrade --id yt-dlp.yt-dlp --exact --silent --accept-source-agreements "
      "--accept-package-agreements\n";
  const std::string upgraded =
      std::string("INF yt-dlp upgraded yt_dlp_version=") + testing::kStubYtDlpVersion;

  const UpkeepRun first = reportWithUpkeep(record, tools::systemPackageInstaller());
  EXPECT_TRUE(first.logs("INF yt-dlp version yt_dlp_version=2020.01.01")) << first.log.size();
  EXPECT_TRUE(first.logs(upgraded)) << ::testing::PrintToString(first.log);
  EXPECT_EQ(first.warning, "");
  EXPECT_EQ(wingetCalls(), upgrade);

  const UpkeepRun second = reportWithUpkeep(record, tools::systemPackageInstaller());
  EXPECT_TRUE(second.logs(std::string("INF yt-dlp version yt_dlp_version=") +
                          testing::kStubYtDlpVersion));
  EXPECT_FALSE(second.logs(upgraded));
  EXPECT_EQ(wingetCalls(), upgrade);  // no winget start

  tools::noteYtDlpOutOfDate(record);
  writeFile(ytDlp + ".version", "2099.01.01-out-of-date");
  const UpkeepRun third = reportWithUpkeep(record, tools::systemPackageInstaller());
  EXPECT_TRUE(third.logs("INF yt-dlp's YouTube support failed in the last run; upgrading it "
                         "with winget (winget upgrade --id yt-dlp.yt-dlp --exact)"))
      << ::testing::PrintToString(third.log);
  EXPECT_TRUE(third.logs(upgraded));
  EXPECT_EQ(wingetCalls(), upgrade + upgrade);
}

// With real children: an upgrade that fails or hangs leaves one warning and the run goes
// on; a preview starts nothing. (The updater of yt-dlp's own program that works is shown by
// a whole run, in the end-to-end tests.)
TEST_F(RealWindowsTools, AFailedOrHangingUpgradeLeavesAWarningAndThePreviewStartsNothing) {
  struct Case {
    const char* name;
    bool own;           // yt-dlp's own program, else winget's
    const char* fault;  // "fail", "hang" or none
    bool preview;
    std::string warning;  // contains; empty: none
  };
  const std::vector<Case> cases = {
      {"own program, its updater fails", true, "fail", false,
       "yt-dlp could not be upgraded (exit status 1); the run goes on with yt-dlp 2020.01.01: "
       "upgrade it by hand with: "},
      {"winget fails", false, "fail", false,
       "yt-dlp could not be upgraded (exit status 1); the run goes on with yt-dlp 2020.01.01: "
       "upgrade it by hand with: winget upgrade --id yt-dlp.yt-dlp --exact"},
      {"winget hangs", false, "hang", false, "did not end within 3 s and was ended"},
      {"preview", false, "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    const std::string dir = c.own ? dirIn(temp, "tools")
                                  : joinPath({temp.path(), "Microsoft", "WinGet", "Links"});
    const std::string ytDlp = installToolStub(dir, "yt-dlp");
    writeFile(ytDlp + ".version", "2020.01.01");
    const std::string winget = dirIn(temp, "winget");
    installToolStub(winget, "winget");
    writeFile(joinPath({winget, "winget.target"}), dir);
    if (std::string(c.fault) != "") {
      writeFile(c.own ? ytDlp + ".update-fails" : joinPath({winget, "winget.upgrade"}), c.fault);
    }
    ScopedEnv path("PATH", pathOf({dir, winget}));
    tools::FileUpkeepRecord record(joinPath({temp.path(), "yt-dlp-upkeep.txt"}));
    tools::PreviewInstaller previewInstaller;
    tools::PackageInstaller& installer =
        c.preview ? static_cast<tools::PackageInstaller&>(previewInstaller)
                  : tools::systemPackageInstaller();

    const UpkeepRun run = reportWithUpkeep(record, installer, std::chrono::seconds(3));
    const std::string calls = readFile(joinPath({winget, "winget.calls"}));
    EXPECT_EQ(!calls.empty(), !c.own && !c.preview) << calls;
    EXPECT_FALSE(run.logs(std::string("INF yt-dlp upgraded yt_dlp_version=") +
                          testing::kStubYtDlpVersion))
        << ::testing::PrintToString(run.log);
    if (c.warning.empty()) {
      EXPECT_EQ(run.warning, "");
    } else {
      EXPECT_THAT(run.warning, HasSubstr(c.warning));
      EXPECT_TRUE(run.logs("WRN " + run.warning));
    }
    EXPECT_EQ(run.logs("WRN Preview: winget is not run; a run would upgrade yt-dlp"), c.preview);
    // The run went on well before the hung winget's two minutes.
    EXPECT_LT(run.took, std::chrono::seconds(60));
    // A failed try is kept, so the next run does not try again at once; the preview kept
    // nothing.
    EXPECT_EQ(readFile(joinPath({temp.path(), "yt-dlp-upkeep.txt"})).empty(), c.preview);
  }
}

// The real reg writes into our pipe in the console's code page: a non-ASCII profile
// folder still comes back as it is.
TEST_F(RealWindowsTools, RegOutputIsReadInTheConsolesCodePage) {
  const std::string reg = joinPath({platform::systemFolder(), "reg.exe"});
  const std::string data = "C:\\Users\\Jürgen\\AppData\\Local\\Microsoft\\WinGet\\Links";
  platform::ProcessSpec add;
  add.program = reg;
  add.args = {"add", "HKCU\\Environment", "/v", "TunevaneCodePage", "/t", "REG_SZ", "/d", data, "/f"};
  ASSERT_TRUE(platform::systemProcessRunner().run(add).status);
  EXPECT_EQ(tools::queryRegistryValue(tools::systemToolHost(), "HKCU", "Environment",
                                      "TunevaneCodePage"),
            data);
  platform::ProcessSpec remove;
  remove.program = reg;
  remove.args = {"delete", "HKCU\\Environment", "/v", "TunevaneCodePage", "/f"};
  (void)platform::systemProcessRunner().run(remove);
}

}  // namespace
}  // namespace tunevane
