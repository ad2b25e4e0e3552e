/*
 * Makes both kinds of link with the same symlink call, as POSIX does not distinguish links to
 * files from links to directories.
 */
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/links.h"

namespace tunevane::testing {

namespace {
std::string makeSymlink(const std::string& target, const std::string& link) {
  // The target need not exist, and a relative one is resolved from the link's folder.
  if (::symlink(target.c_str(), link.c_str()) == 0) return {};
  return std::string("symlink: ") + std::strerror(errno);
}
}  // namespace

std::string makeDirectoryLink(const std::string& target, const std::string& link) {
  return makeSymlink(target, link);
}

std::string makeFileLink(const std::string& target, const std::string& link) {
  return makeSymlink(target, link);
}

}  // namespace tunevane::testing
