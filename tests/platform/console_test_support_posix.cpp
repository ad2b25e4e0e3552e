#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/console_test_support.h"

namespace tunevane::testing {

namespace {
int fdOf(StdStream stream) {
  switch (stream) {
    case StdStream::input: return STDIN_FILENO;
    case StdStream::output: return STDOUT_FILENO;
    case StdStream::error: return STDERR_FILENO;
  }
  return -1;
}
}  // namespace

StdStreamRedirect::StdStreamRedirect(StdStream stream, const std::string& path) : stream_(stream) {
  const int flags =
      stream == StdStream::input ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC;
  const int file = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (file < 0) {
    failure_ = std::string("open: ") + std::strerror(errno);
    return;
  }
  saved_ = ::dup(fdOf(stream));
  if (saved_ < 0 || ::dup2(file, fdOf(stream)) < 0) {
    failure_ = std::string("dup: ") + std::strerror(errno);
    ::close(file);
    return;
  }
  file_ = file;
}

StdStreamRedirect::~StdStreamRedirect() {
  if (file_ >= 0) {
    ::dup2(static_cast<int>(saved_), fdOf(stream_));
    ::close(static_cast<int>(file_));
  }
  if (saved_ >= 0) ::close(static_cast<int>(saved_));
}

struct TestConsole::State {};

TestConsole::TestConsole(bool) : unavailable_("no Windows console on this system") {}
TestConsole::~TestConsole() = default;
std::uint16_t TestConsole::currentAttributes() const { return 0; }
std::string TestConsole::rowText(int, int) const { return {}; }
std::vector<std::uint16_t> TestConsole::rowAttributes(int, int) const { return {}; }

}  // namespace tunevane::testing
