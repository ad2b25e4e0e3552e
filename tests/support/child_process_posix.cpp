/*
 * Gives the process helpers their POSIX form, with the process's own arguments, path and
 * descriptors read from /proc. Output goes straight to the descriptors through writeAll, which is
 * also how runInstead reports a failed start. Both ways of starting a program build a null-ended
 * argument array; one spawns a second process, the other replaces this one.
 */
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "support/child_process.h"

extern char** environ;

namespace tunevane::testing {

namespace {
// write may take only part of the data, so the loop drops what was taken and offers the rest. An
// interrupted call is retried; after another error the remainder is given up.
void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
}
}  // namespace

std::vector<std::string> ownArguments() {
  // Every argument ends with a NUL, empty ones included.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  size_t start = 0;
  // The bytes "a\0\0b\0" give "a", "" and "b": each NUL ends one argument, even an empty one.
  for (size_t end; (end = all.find('\0', start)) != std::string::npos; start = end + 1) {
    args.push_back(all.substr(start, end - start));
  }
  return args;
}

std::string ownExecutablePath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no NUL, so the length must come from n.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::vector<int> ownOpenDescriptors() {
  std::vector<int> fds;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) dir = ::opendir("/dev/fd");
  if (dir == nullptr) return fds;
  const int own = ::dirfd(dir);  // the listing's own descriptor is not one of ours
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    // Skips "." and "..", which atoi would turn into descriptor 0.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const int fd = std::atoi(name.c_str());
    if (fd != own) fds.push_back(fd);
  }
  ::closedir(dir);
  std::sort(fds.begin(), fds.end());
  return fds;
}

StrayDescriptor::StrayDescriptor() : fd_(::open("/dev/null", O_RDONLY)) {}

StrayDescriptor::~StrayDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

void writeStdout(std::string_view data) { writeAll(STDOUT_FILENO, data); }
void writeStderr(std::string_view data) { writeAll(STDERR_FILENO, data); }

bool startLeavingRunning(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // The array borrows the strings' own memory, so `program` and `args` must stay unchanged until
  // the call.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns an error number instead of -1, so only 0 means started. The child inherits
  // descriptors not marked close-on-exec.
  return ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

int runInstead(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  // Reached only on failure, since a successful execv does not return.
  writeStderr("cannot run " + program + ": " + std::strerror(errno) + "\n");
  return 127;
}

}  // namespace tunevane::testing
