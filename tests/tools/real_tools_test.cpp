// The provisioning on the real system: the platform's lookup, real child processes and
// stand-in tools (copies of this program, see support/tool_stub.h). On Windows (under
// Wine) also winget (a stand-in), the real cmd and the real reg.
//
// Wine's `where` prints nothing and succeeds, so the step that adds the folder `where`
// names to PATH cannot be shown here: these runs prove that `where` giving nothing leads
// on to the registry, and the scripted-host tests prove the `where` step itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
