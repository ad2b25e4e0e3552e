#include "support/tool_stub.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/tool_platform.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::testing {

namespace {

namespace fs = std::filesystem;

fs::path fromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }

std::string withExtension(const std::string& tool) {
  return platform::nativeToolPlatform().windowsTools ? tool + ".exe" : tool;
}

bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

// The stand-in yt-dlp program that a winget copy installs: named beside it, since the copy
// lies outside the build tree.
std::string wingetsYtDlp(const std::string& winget) { return winget + ".yt-dlp"; }

std::string copyOver(const std::string& from, const std::string& dir, const std::string& tool) {
  (void)platform::createDirectories(dir);
  const std::string path = joinPath({dir, withExtension(tool)});
  fs::copy_file(fromUtf8(from), fromUtf8(path), fs::copy_options::overwrite_existing);
  return path;
}

std::string installYtDlpStub(const std::string& from, const std::string& dir) {
  const std::string path = copyOver(from, dir, "yt-dlp");
  writeFile(path + ".version", kStubYtDlpVersion);
  return path;
}

int actAsWinget(const std::string& self, const std::vector<std::string>& args) {
  const std::string dir = parentPath(self);
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  writeFile(joinPath({dir, "winget.calls"}), readFile(joinPath({dir, "winget.calls"})) + line + "\n");
  const std::string target = readFile(joinPath({dir, "winget.target"}));
  if (args.size() >= 3 && args[0] == "upgrade") {
    const std::string mode = readFile(joinPath({dir, "winget.upgrade"}));
    if (mode == "hang") {
      waitForFile(joinPath({dir, "winget.never"}), 120000);
      return 0;
    }
    if (mode == "fail") return 1;
    if (!target.empty() && args[2] == "yt-dlp.yt-dlp") {
      writeFile(joinPath({target, withExtension("yt-dlp") + ".version"}), kStubYtDlpVersion);
    }
    return 0;
  }
  if (args.size() < 4 || args[0] != "install") return 0;
  if (target.empty()) return 0;
  if (args[3] == "Gyan.FFmpeg" || args[3] == "DenoLand.Deno") {
    copyOver(self, target, args[3] == "Gyan.FFmpeg" ? "ffmpeg" : "deno");
  } else {
    installYtDlpStub(readFile(wingetsYtDlp(self)), target);
  }
  if (exists(joinPath({dir, "winget.register"}))) {
    platform::ProcessSpec reg;
    reg.program = "reg";
    reg.args = {"add", "HKCU\\Environment", "/v", "Path", "/t", "REG_EXPAND_SZ", "/d", target, "/f"};
    if (!platform::systemProcessRunner().run(reg).status) return 2;
  }
  return 0;
}

int actAsStub(const std::string& self, const std::string& tool,
              const std::vector<std::string>& args) {
  if (tool == "winget") return actAsWinget(self, args);
  if (args.size() == 2 && args[0] == "--hold-output") {
    waitForFile(args[1], 60000);
    return 0;
  }
  if (exists(self + ".fail")) return 3;
  if (const std::string stop = readFile(self + ".holder"); !stop.empty()) {
    if (!startLeavingRunning(self, {"--hold-output", stop})) return 4;
  }
  if (tool == "deno") {
    writeStdout(std::string(kStubDenoVersion) + "\nv8 99.0-stub\ntypescript 9.9-stub\n");
    return 0;
  }
  writeStdout(std::string(kStubFfmpegVersion) + "\r\nbuilt with the tests\r\n");
  return 0;
}

// Runs before main: a stand-in never reaches the test runner.
const bool kIsStub = [] {
  const std::string self = ownExecutablePath();
  std::string name = fs::path(fromUtf8(self)).filename().string();
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name != "ffmpeg" && name != "deno" && name != "winget") return false;
  const std::vector<std::string> argv = ownArguments();
  std::_Exit(actAsStub(self, name, std::vector<std::string>(argv.begin() + 1, argv.end())));
}();

}  // namespace

std::string installToolStub(const std::string& dir, const std::string& tool) {
  // Referenced here so that the linker keeps the start-up check of a copy.
  (void)kIsStub;
  // The stand-in programs are built beside the test programs, in standin/.
  const std::string ytDlp =
      joinPath({parentPath(ownExecutablePath()), "standin", TUNEVANE_STUB_YTDLP_NAME});
  if (tool == "yt-dlp") return installYtDlpStub(ytDlp, dir);
  const std::string path = copyOver(ownExecutablePath(), dir, tool);
  if (tool == "winget") writeFile(wingetsYtDlp(path), ytDlp);
  return path;
}

}  // namespace tunevane::testing
