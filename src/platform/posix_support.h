// Errors from failed POSIX calls: only *_posix.cpp files include this.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::platform::posix {

// "<what>: <strerror>"; ENOENT and ENOTDIR are classed as ErrorKind::missing.
inline Error errnoError(std::string_view what, int code = errno) {
  std::string message(what);
  message += ": ";
  message += std::strerror(code);
  const bool missing = code == ENOENT || code == ENOTDIR;
  return Error(std::move(message), missing ? ErrorKind::missing : ErrorKind::other);
}

}  // namespace tunevane::platform::posix
