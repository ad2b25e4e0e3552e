#include <utility>
#include <vector>

#include "tools/package_installer.h"
#include "tools/tool_steps.h"

namespace tunevane::tools {

namespace {

// winget works in the system folder (inSystemFolder): a configuration file planted in the
// folder we were started from is not read.
platform::ChildOutcome runWinget(ToolHost& host, std::vector<std::string> args,
                                 platform::StreamMode output,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
  platform::ProcessSpec spec = inSystemFolder(host, "winget", std::move(args));
  spec.stdoutMode = output;
  spec.stderrMode = output;
  spec.timeLimit = limit;
  return host.run(spec).status;
}

}  // namespace

platform::ChildOutcome WingetInstaller::resetSources() {
  return runWinget(host_, {"source", "reset", "--force"}, platform::StreamMode::discard);
}

platform::ChildOutcome WingetInstaller::install(const std::string& packageId) {
  return runWinget(host_,
                   {"install", "-e", "--id", packageId, "--accept-source-agreements",
                    "--accept-package-agreements", "--silent"},
                   platform::StreamMode::inherit);
}

platform::ChildOutcome WingetInstaller::upgrade(const std::string& packageId, const std::string&,
                                               std::chrono::milliseconds limit) {
  return runWinget(host_,
                   {"upgrade", "--id", packageId, "--exact", "--silent",
                    "--accept-source-agreements", "--accept-package-agreements"},
                   platform::StreamMode::inherit, limit);
}

platform::ChildOutcome WingetInstaller::selfUpdate(const std::string& program, const std::string&,
                                                  std::chrono::milliseconds limit) {
  // In the system folder: yt-dlp would read a yt-dlp.conf in the folder we started in.
  platform::ProcessSpec spec = inSystemFolder(host_, program, {"-U"});
  spec.stdoutMode = platform::StreamMode::inherit;
  spec.stderrMode = platform::StreamMode::inherit;
  spec.timeLimit = limit;
  return host_.run(spec).status;
}

PackageInstaller& systemPackageInstaller() {
  static WingetInstaller installer(systemToolHost());
  return installer;
}

}  // namespace tunevane::tools
