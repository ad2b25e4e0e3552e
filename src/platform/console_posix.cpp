#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/console.h"
#include "platform/posix_support.h"

namespace tunevane::platform {

namespace {

// One write() call per line when the stream takes it whole; a pipe or file that takes
// only part of it gets the rest right after.
Status writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(posix::errnoError("write"));
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

// One lock for both streams, which often share one terminal: the rest of a partly
// written line goes out before any other line starts.
std::mutex& streamLock() {
  static std::mutex lock;
  return lock;
}

class FdSink final : public LineSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  Status writeLine(std::string_view line) override {
    std::lock_guard<std::mutex> guard(streamLock());
    return writeAll(fd_, line);
  }

 private:
  int fd_;
};

}  // namespace

LineSink& stdoutSink() {
  static FdSink sink(STDOUT_FILENO);
  return sink;
}

LineSink& stderrSink() {
  static FdSink sink(STDERR_FILENO);
  return sink;
}

void clearConsole() {
  if (::isatty(STDOUT_FILENO)) (void)stdoutSink().writeLine("\x1b[H\x1b[2J\x1b[3J");
}

namespace {

struct TitleState {
  std::mutex lock;
  bool saved = false;
};

TitleState& titleState() {
  static TitleState state;
  return state;
}

// A title holds no control characters: they would end the sequence early.
std::string printableTitle(std::string_view title) {
  std::string out;
  for (char c : title) {
    const auto byte = static_cast<unsigned char>(c);
    out += byte < 0x20 || byte == 0x7F ? ' ' : c;
  }
  return out;
}

}  // namespace

void setConsoleTitle(std::string_view title) {
  if (!::isatty(STDOUT_FILENO)) return;
  TitleState& state = titleState();
  std::lock_guard guard(state.lock);
  std::string sequence;
  if (!state.saved) {
    sequence += "\x1b[22;0t";  // push the terminal's own title on its title stack
    state.saved = true;
  }
  sequence += "\x1b]0;" + printableTitle(title) + "\x07";
  (void)stdoutSink().writeLine(sequence);
}

void restoreConsoleTitle() {
  TitleState& state = titleState();
  std::lock_guard guard(state.lock);
  if (!state.saved || !::isatty(STDOUT_FILENO)) return;
  state.saved = false;
  // An empty title first, for terminals without a title stack: they then show their
  // default instead of the last progress.
  (void)stdoutSink().writeLine("\x1b]0;\x07\x1b[23;0t");
}

std::string readStdinLine() {
  std::string line;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line;
    std::string_view chunk(buffer, static_cast<size_t>(n));
    size_t newline = chunk.find('\n');
    if (newline != std::string_view::npos) {
      line.append(chunk.substr(0, newline + 1));
      return line;
    }
    line.append(chunk);
  }
}

void exitNow(int code) { ::_exit(code); }

}  // namespace tunevane::platform
