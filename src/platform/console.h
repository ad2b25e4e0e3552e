// Console and standard streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::platform {

// Where finished log lines go. Each call receives one whole line (with its line feed) and
// writes it in one piece, so lines from different threads never mix.
class LineSink {
 public:
  virtual ~LineSink() = default;
  // Fails when the stream refuses the line (a closed pipe, a full disk).
  virtual Status writeLine(std::string_view line) = 0;
};

// Standard output. On a Windows console the text is written as UTF-16, and when the
// console does not process escape sequences the colour sequences become text attributes.
// Files and pipes receive the bytes unchanged.
LineSink& stdoutSink();

// Standard error, one write per call.
LineSink& stderrSink();

// Clears the console before the banner: `cmd /c cls` on Windows; on a POSIX terminal the
// usual clear sequence; nothing when stdout is not a terminal.
void clearConsole();

// Shows `title` as the console window's title, for progress on long runs. Windows: the
// console title (nothing is written to standard output); the first call keeps the title
// it replaces. Elsewhere: a title sequence on standard output, only when it is a
// terminal (never into a file or a pipe); the first call saves the terminal's title on
// its title stack.
void setConsoleTitle(std::string_view title);

// Puts back the title that the first setConsoleTitle replaced. Nothing when none was set.
void restoreConsoleTitle();

// Reads standard input through a 4096-byte buffer up to and including the first line
// feed, or to the end of input or a read error. Returns what was read.
std::string readStdinLine();

// Ends the process at once with `code`, without running clean-ups.
[[noreturn]] void exitNow(int code);

}  // namespace tunevane::platform
