/*
 * Spawns the program into a new process group and leaves a thread blocked in waitpid, which reaps
 * it and then calls onExit. Killing the group ends that wait, and joining the thread means onExit
 * has returned before the object is gone.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "e2e/process_group.h"

extern char** environ;

namespace tunevane::e2e {

ProcessGroupRun::ProcessGroupRun(const std::string& program, const std::string& outputFile,
                                 std::function<void()> onExit, bool holdInput) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeEnds[2] = {-1, -1};
  // Close-on-exec keeps the writing end out of the child, which would otherwise hold its own input
  // open; the copy made on descriptor 0 loses the flag and survives.
  if (holdInput && ::pipe2(pipeEnds, O_CLOEXEC) == 0) {
    input_ = pipeEnds[1];
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Must follow the opening of 1, as actions run in order.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means the child's own pid, so killGroup can signal the negated pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ) == 0) pid_ = pid;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (pipeEnds[0] >= 0) ::close(pipeEnds[0]);
  if (pid_ > 0) {
    waiter_ = std::thread([pid = static_cast<pid_t>(pid_), onExit = std::move(onExit)] {
      int status = 0;
      ::waitpid(pid, &status, 0);
      if (onExit) onExit();
    });
  }
}

ProcessGroupRun::~ProcessGroupRun() { killGroup(); }

void ProcessGroupRun::killGroup() {
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  // Makes a second call, or one after a failed spawn, harmless.
  if (pid_ <= 0) return;
  ::kill(-static_cast<pid_t>(pid_), SIGKILL);
  // Also waits for onExit, which therefore must not call killGroup itself.
  waiter_.join();
  pid_ = -1;
}

}  // namespace tunevane::e2e
