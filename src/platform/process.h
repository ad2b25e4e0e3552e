// Starting child processes with an argument list (never through a shell).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"

namespace tunevane::platform {

enum class StreamMode {
  discard,  // to the null device
  inherit,  // our own stdout / stderr
  capture,  // into a buffer of its own
};

struct ProcessSpec {
  // A path, or a bare name resolved with findProgram as the child starts.
  std::string program;
  std::vector<std::string> args;  // without the program itself
  StreamMode stdoutMode = StreamMode::discard;
  StreamMode stderrMode = StreamMode::discard;
  // Both streams captured together into `out` (stdoutMode/stderrMode are then ignored).
  bool mergeOutput = false;
  // The child's working folder; empty: ours. Children get a folder of the program's
  // choosing, so that nothing in the folder the program was started from (on Windows
  // usually Downloads) is run or read by them as their own.
  std::string workingDir;
  // Zero: none. Else a child that has not ended this long after its start is ended (on
  // Windows the process itself, on POSIX by SIGKILL) and the run reports it as not run,
  // with an error that says so.
  std::chrono::milliseconds timeLimit{0};
};

// How a child ended, or why it never ran to a known end.
class ChildOutcome {
 public:
  enum class How {
    exited,     // with an exit code
    signalled,  // ended by a signal (POSIX)
    exception,  // ended by an exception, its NTSTATUS as the exit code (Windows)
    notRun,     // could not start, or its end could not be learnt: error() says why
  };

  ChildOutcome() = default;  // exited with 0
  static ChildOutcome exited(std::uint32_t code);
  static ChildOutcome signalled(int signal);
  static ChildOutcome exception(std::uint32_t ntStatus);
  static ChildOutcome notRun(Error why);

  How how() const { return how_; }
  // The exit code, the signal's number or the NTSTATUS; 0 for notRun.
  std::uint32_t code() const { return code_; }

  // Ran and exited with 0.
  explicit operator bool() const { return how_ == How::exited && code_ == 0; }

  // For an outcome that is no success, the error the logs show: "exit status N" (also an
  // exception's NTSTATUS), "signal: <its description>", or why it did not run.
  Error error() const;

 private:
  How how_ = How::exited;
  std::uint32_t code_ = 0;
  std::optional<Error> why_;
};

struct ProcessResult {
  ChildOutcome status;  // true when the child exited with 0
  std::string out;  // captured stdout, or both streams when merged
  std::string err;  // captured stderr
  // The program ended while a process it started still held its captured output open: what
  // arrived shortly after its end was kept, then the pipe was closed without waiting on.
  bool outputHeldOpen = false;
};

// Seam for code that starts programs.
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts the program with stdin from the null device and waits, with no time limit, for
  // it to end; its captured output is read until then and for a moment after.
  virtual ProcessResult run(const ProcessSpec& spec) = 0;
};

// The real runner. On Windows every child (and whatever it starts) runs in a job that
// ends with this process, so no child outlives it; a child that cannot be put in that job
// is ended before it runs and reported as a failure (only a system that refuses this
// process a job at all runs children untied). On POSIX a child is left to run to its end
// when this process dies; one that writes into a captured stream then ends on SIGPIPE.
ProcessRunner& systemProcessRunner();

// For the end of the process after an interrupt: every later start through the real
// runner fails at once without starting anything, and the call waits until the children
// running now have ended, at most `grace`. True when they all ended. Children that received
// the same interrupt thus get time for their own clean-up (yt-dlp's one-file bundle removes
// its unpacked copy) before our end takes them down.
bool stopStartingChildrenAndWait(std::chrono::milliseconds grace);

// Search-path lookup of a bare program name: PATH in order, empty entries skipped;
// Windows adds PATHEXT, of which only .exe and .com programs are started, and the
// working-directory rule; POSIX takes executable regular files. Returns the full path of
// the first match. A name with a separator is a path: as given, except that on Windows
// one without .exe or .com is tried with ".exe" and any other file is refused.
Result<std::string> findProgram(const std::string& name);

}  // namespace tunevane::platform
