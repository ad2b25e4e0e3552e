// Child processes on POSIX systems: posix_spawn with pipes that only the child sees.
//
// When this program dies, its children are left to run to their end: they hold no lock of
// ours, and a child writing into a captured pipe gets SIGPIPE as soon as our read end is
// gone. PR_SET_PDEATHSIG is deliberately not used: it fires when the spawning *thread*
// ends, and our children are started from short-lived worker threads.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/posix_support.h"
#include "platform/process.h"
#include "platform/process_launch.h"

extern char** environ;

namespace tunevane::platform {

namespace {

using posix::UniqueFd;

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

// Both ends close on exec, so a child started by another thread at the same moment never
// inherits them; the file actions dup the child's end into place, which clears the flag on
// the copy. An end that landed on 0..2 (our own std streams were closed) is moved up, since
// dup2 onto itself would keep the flag.
Result<Pipe> makePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(posix::errnoError("pipe"));
  Pipe pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  for (UniqueFd* end : {&pipe.read, &pipe.write}) {
    if (end->get() > STDERR_FILENO) continue;
    int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    if (moved < 0) return fail(posix::errnoError("pipe"));
    end->reset(moved);
  }
  return pipe;
}

class SpawnSetup {
 public:
  SpawnSetup() {
    const int actions = ::posix_spawn_file_actions_init(&actions_);
    actionsOk_ = actions == 0;
    const int attr = ::posix_spawnattr_init(&attr_);
    attrOk_ = attr == 0;
    error_ = actions != 0 ? actions : attr;
  }
  ~SpawnSetup() {
    if (actionsOk_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attrOk_) ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // 0 when both are ready, else the error number of the first that is not.
  int error() const { return error_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
  bool actionsOk_ = false;
  bool attrOk_ = false;
  int error_ = 0;
};

// The child starts with no blocked signals and default handling of the signals whose
// dispositions may have been changed here (an ignored SIGPIPE would otherwise carry over).
int prepareSignals(posix_spawnattr_t* attr) {
  sigset_t none;
  sigset_t defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) sigaddset(&defaults, sig);
  if (int rc = ::posix_spawnattr_setsigmask(attr, &none)) return rc;
  if (int rc = ::posix_spawnattr_setsigdefault(attr, &defaults)) return rc;
  return ::posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int routeStream(posix_spawn_file_actions_t* actions, int target, StreamMode mode,
                const Pipe* pipe) {
  switch (mode) {
    case StreamMode::discard:
      return ::posix_spawn_file_actions_addopen(actions, target, "/dev/null", O_WRONLY, 0);
    case StreamMode::inherit:
      return 0;
    case StreamMode::capture:
      return ::posix_spawn_file_actions_adddup2(actions, pipe->write.get(), target);
  }
  return 0;
}

// Once the child has ended, what is left in its pipes is read for at most this long: a
// process it started may hold them open for good.
constexpr int kAfterExitMs = 1000;

// A descriptor that becomes readable when the child ends; none (-1) on a kernel without
// pidfd_open, where the pipes are read until every holder has closed them.
UniqueFd processFd(pid_t pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// Reads every open pipe side by side, so a child that fills one pipe while we would be
// waiting on the other never stalls, until each reports its end or, once the child has
// ended, until kAfterExitMs have passed. Sets `heldOpen` when a pipe was still open then.
// With a `deadline`, reading stops there while the child still runs.
Status drain(int childFd, UniqueFd& outFd, std::string& out, UniqueFd& errFd, std::string& err,
             bool& heldOpen, std::optional<std::chrono::steady_clock::time_point> deadline) {
  using Clock = std::chrono::steady_clock;
  char buffer[65536];
  bool ended = false;
  Clock::time_point until{};
  for (;;) {
    pollfd fds[3];
    std::string* sinks[2];
    UniqueFd* owners[2];
    nfds_t count = 0;
    if (outFd.valid()) {
      fds[count] = {outFd.get(), POLLIN, 0};
      sinks[count] = &out;
      owners[count++] = &outFd;
    }
    if (errFd.valid()) {
      fds[count] = {errFd.get(), POLLIN, 0};
      sinks[count] = &err;
      owners[count++] = &errFd;
    }
    if (count == 0) return {};
    const nfds_t pipes = count;
    int timeout = -1;
    if (ended) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) {
        heldOpen = true;
        outFd.reset();
        errFd.reset();
        return {};
      }
      timeout = static_cast<int>(left.count());
    } else {
      if (childFd >= 0) fds[count++] = {childFd, POLLIN, 0};
      if (deadline) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
        if (left.count() <= 0) return {};
        timeout = static_cast<int>(left.count());
      }
    }
    if (::poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      return fail(posix::errnoError("poll"));
    }
    for (nfds_t i = 0; i < pipes; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0) {
        owners[i]->reset();
      } else if (errno != EINTR && errno != EAGAIN) {
        return fail(posix::errnoError("read from child"));
      }
    }
    if (count > pipes && fds[pipes].revents != 0) {
      ended = true;
      until = Clock::now() + std::chrono::milliseconds(kAfterExitMs);
    }
  }
}

Result<int> waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return fail(posix::errnoError("wait"));
  }
  return status;
}

// Waits until the child ends or `deadline` passes; nothing when it is still running then.
Result<std::optional<int>> waitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return std::optional<int>(status);
    if (done < 0 && errno != EINTR) return fail(posix::errnoError("wait"));
    if (std::chrono::steady_clock::now() >= deadline) return std::optional<int>();
    ::usleep(10000);
  }
}

}  // namespace

Result<ChildOutcome> launchAndCollect(const ProcessSpec& spec, ProcessResult& result,
                                      bool& started) {
  Result<std::string> program = findProgram(spec.program);
  if (!program) return fail(program.error());

  const bool captureOut = spec.mergeOutput || spec.stdoutMode == StreamMode::capture;
  const bool captureErr = !spec.mergeOutput && spec.stderrMode == StreamMode::capture;
  Pipe outPipe;
  Pipe errPipe;
  if (captureOut) {
    Result<Pipe> made = makePipe();
    if (!made) return fail(made.error());
    outPipe = std::move(*made);
  }
  if (captureErr) {
    Result<Pipe> made = makePipe();
    if (!made) return fail(made.error());
    errPipe = std::move(*made);
  }

  SpawnSetup setup;
  if (setup.error() != 0) return fail(posix::errnoError("fork/exec " + *program, setup.error()));
  posix_spawn_file_actions_t* actions = setup.actions();
  int rc = 0;
  if (!spec.workingDir.empty()) {
    rc = ::posix_spawn_file_actions_addchdir_np(actions, spec.workingDir.c_str());
  }
  if (rc == 0) {
    rc = ::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  }
  if (rc == 0) rc = prepareSignals(setup.attr());
  if (spec.mergeOutput) {
    for (int target : {STDOUT_FILENO, STDERR_FILENO}) {
      if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(actions, outPipe.write.get(), target);
    }
  } else {
    if (rc == 0) rc = routeStream(actions, STDOUT_FILENO, spec.stdoutMode, &outPipe);
    if (rc == 0) rc = routeStream(actions, STDERR_FILENO, spec.stderrMode, &errPipe);
  }
  // Nothing else reaches the child, also not what other code opened without close-on-exec.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1);
  if (rc != 0) return fail(posix::errnoError("fork/exec " + *program, rc));

  std::vector<char*> argv;
  argv.reserve(spec.args.size() + 2);
  argv.push_back(const_cast<char*>(program->c_str()));
  for (const std::string& arg : spec.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  pid_t pid = 0;
  rc = ::posix_spawn(&pid, program->c_str(), actions, setup.attr(), argv.data(), environ);
  if (rc != 0) return fail(posix::errnoError("fork/exec " + *program, rc));
  started = true;

  // Our copies of the child's ends must go now, or the reads below never see the end.
  outPipe.write.reset();
  errPipe.write.reset();
  const UniqueFd childFd =
      outPipe.read.valid() || errPipe.read.valid() ? processFd(pid) : UniqueFd();
  std::optional<std::chrono::steady_clock::time_point> deadline;
  if (spec.timeLimit.count() > 0) deadline = std::chrono::steady_clock::now() + spec.timeLimit;
  Status drained = drain(childFd.get(), outPipe.read, result.out, errPipe.read, result.err,
                         result.outputHeldOpen, deadline);
  // Close what is left before waiting: a child still writing then ends on SIGPIPE.
  outPipe.read.reset();
  errPipe.read.reset();

  Result<int> status = 0;
  if (deadline) {
    Result<std::optional<int>> ended = waitUntil(pid, *deadline);
    if (!ended) return fail(ended.error());
    if (!*ended) {
      ::kill(pid, SIGKILL);
      (void)waitFor(pid);
      return fail(timeLimitError(*program, spec.timeLimit));
    }
    status = **ended;
  } else {
    status = waitFor(pid);
  }
  if (!status) return fail(status.error());
  if (!drained) return fail(drained.error());
  if (WIFEXITED(*status)) return ChildOutcome::exited(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return ChildOutcome::signalled(WTERMSIG(*status));
  return ChildOutcome::exited(static_cast<std::uint32_t>(*status));
}

std::string signalDescription(int signal) {
  const char* description = ::sigdescr_np(signal);
  return asciiLower(description ? description : "signal " + std::to_string(signal));
}

}  // namespace tunevane::platform
