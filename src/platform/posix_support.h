// Errors from failed POSIX calls and owned file descriptors: only *_posix.cpp files include
// this.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/error.h"

namespace tunevane::platform::posix {

// "<what>: <strerror>", keeping the number; ENOENT and ENOTDIR are classed as
// ErrorKind::missing.
inline Error errnoError(std::string_view what, int code = errno) {
  std::string message(what);
  message += ": ";
  message += std::strerror(code);
  const bool missing = code == ENOENT || code == ENOTDIR;
  return Error::fromSystem(std::move(message), code,
                           missing ? ErrorKind::missing : ErrorKind::other);
}

// Owns a file descriptor and closes it on every way out.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Hands the descriptor over; this object no longer closes it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

}  // namespace tunevane::platform::posix
