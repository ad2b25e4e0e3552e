#include "log/logger.h"
#include "tools/package_installer.h"

namespace tunevane::tools {

namespace {

// Said once for each winget start a run would make, where the run would make it.
platform::ChildOutcome notInstalled() {
  appLogger().warn().msg("Preview: winget is not run; a run would install the missing tool");
  return platform::ChildOutcome::notRun(Error("a preview installs nothing"));
}

}  // namespace

platform::ChildOutcome PreviewInstaller::resetSources() { return notInstalled(); }

platform::ChildOutcome PreviewInstaller::install(const std::string&) { return notInstalled(); }

platform::ChildOutcome PreviewInstaller::upgrade(const std::string&, const std::string& tool,
                                                 std::chrono::milliseconds) {
  appLogger().warn().msg("Preview: winget is not run; a run would upgrade " + tool);
  return platform::ChildOutcome::notRun(Error("a preview upgrades nothing"));
}

platform::ChildOutcome PreviewInstaller::selfUpdate(const std::string&, const std::string& tool,
                                                    std::chrono::milliseconds) {
  appLogger().warn().msg("Preview: " + tool + " -U is not run; a run would upgrade " + tool);
  return platform::ChildOutcome::notRun(Error("a preview upgrades nothing"));
}

}  // namespace tunevane::tools
