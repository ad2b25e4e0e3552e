#include <utility>
#include <vector>

#include "tools/package_installer.h"
#include "tools/tool_steps.h"

namespace tunevane::tools {

namespace {

// winget works in the system folder (inSystemFolder): a configuration file planted in the
// folder we were started from is not read.
platform::ChildOutcome runWinget(ToolHost& host, std::vector<std::string> args,
                                 platform::StreamMode output) {
  platform::ProcessSpec spec = inSystemFolder(host, "winget", std::move(args));
  spec.stdoutMode = output;
  spec.stderrMode = output;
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

PackageInstaller& systemPackageInstaller() {
  static WingetInstaller installer(systemToolHost());
  return installer;
}

}  // namespace tunevane::tools
