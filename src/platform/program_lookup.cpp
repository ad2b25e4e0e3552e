#include "platform/program_lookup.h"

namespace tunevane::platform {

namespace {
std::string prefix(const std::string& name) { return "exec: \"" + name + "\": "; }
}  // namespace

Error lookupNotFoundError(const std::string& name) {
  return Error(prefix(name) + "executable file not found in PATH", ErrorKind::missing);
}

Error lookupNotRunnableError(const std::string& path) {
  return Error(prefix(path) + "not a program that is started (only .exe and .com are)");
}

Error lookupRelativeError(const std::string& name) {
  return Error(prefix(name) + "cannot run executable found relative to current directory");
}

}  // namespace tunevane::platform
