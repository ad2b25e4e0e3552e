// Search-path lookup on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/path.h"
#include "platform/env.h"
#include "platform/process.h"
#include "platform/program_lookup.h"

namespace tunevane::platform {

namespace {
bool isExecutableFile(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}
}  // namespace

Result<std::string> findProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  if (name.empty()) return fail(lookupNotFoundError(name));
  const std::string path = getEnv("PATH").value_or("");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    // An empty entry traditionally means the working directory; it is not searched.
    if (dir.empty()) continue;
    const std::string candidate = joinPath({dir, name}, PathStyle::posix);
    if (!isExecutableFile(candidate)) continue;
    if (dir.front() != '/') return fail(lookupRelativeError(name));
    return candidate;
  }
  return fail(lookupNotFoundError(name));
}

}  // namespace tunevane::platform
