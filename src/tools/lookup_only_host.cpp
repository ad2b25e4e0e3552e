#include "tools/lookup_only_host.h"

#include <string>

#include "log/logger.h"

namespace tunevane::tools {

namespace {

// "winget", also as a path or with ".exe", in any letter case.
bool isInstaller(const std::string& program) {
  std::string name = program.substr(program.find_last_of("/\\") + 1);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name == "winget" || name == "winget.exe";
}

}  // namespace

platform::ProcessResult LookupOnlyToolHost::run(const platform::ProcessSpec& spec) {
  if (isInstaller(spec.program)) {
    appLogger().warn().msg("Preview: winget is not run; a run would install the missing tool");
    platform::ProcessResult refused;
    refused.status = platform::ChildOutcome::notRun(Error("a preview installs nothing"));
    return refused;
  }
  return inner_.run(spec);
}

}  // namespace tunevane::tools
