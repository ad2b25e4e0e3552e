// Helpers for tests whose child process is the test program itself: the child reads its
// own arguments and writes raw bytes, the parent finds the program and sets variables.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunevane::testing {

// The running program's arguments as UTF-8, the program itself first. On Windows they
// come from the UTF-16 command line, so non-ASCII arguments survive.
std::vector<std::string> ownArguments();

// Full path of the running program (UTF-8).
std::string ownExecutablePath();

// Writes all of `data` to our standard output or error: unbuffered, no newline
// translation.
void writeStdout(std::string_view data);
void writeStderr(std::string_view data);

// Starts `program` with `args` and our own standard streams, and leaves it running: not
// waited for, not tied to us beyond what the system does. A process that a tool leaves
// behind holding the tool's output (an updater, Wine's desktop process) is made so. False
// when it cannot start.
bool startLeavingRunning(const std::string& program, const std::vector<std::string>& args);

// Runs `program` with `args` in place of this process: our standard streams, environment
// and working folder, and its exit code as ours (on POSIX it replaces this process, so a
// signal that ends it ends "us" too). Returns what to exit with: the program's exit code
// on Windows; on POSIX only when it cannot start, then 127 with the reason on standard
// error.
int runInstead(const std::string& program, const std::vector<std::string>& args);

// Waits until `file` exists or its folder is gone, at most `ms` milliseconds: a process
// left running ends on that sign from its test, or by itself.
void waitForFile(const std::string& file, int ms);

// The file descriptors open in this process, ascending; always empty on Windows, which
// has no such listing.
std::vector<int> ownOpenDescriptors();

// A descriptor opened without close-on-exec, as careless code in the process might open
// one; closed with the object. Nothing on Windows.
class StrayDescriptor {
 public:
  StrayDescriptor();
  ~StrayDescriptor();
  StrayDescriptor(const StrayDescriptor&) = delete;
  StrayDescriptor& operator=(const StrayDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_ = -1;
};

// Sets an environment variable for the life of the object, then puts the old value back
// (an unset variable comes back as an empty one: the environment seam cannot unset).
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::string_view value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace tunevane::testing
