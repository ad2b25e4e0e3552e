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

std::vector<std::string> splitWindowsPathList(std::string_view value) {
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '"' && (quoted || value.find('"', i + 1) != std::string_view::npos)) {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      entries.emplace_back();
    } else {
      entries.back() += c;
    }
  }
  return entries;
}

}  // namespace tunevane::platform
