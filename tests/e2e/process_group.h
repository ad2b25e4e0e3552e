// The program under test started in a process group of its own, so that a test can end
// it together with its children, as closing the terminal does.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace tunevane::e2e {

class ProcessGroupRun {
 public:
  // Starts `program` with standard input at its end (with `holdInput`: open, with nothing
  // written to it, until the group is killed, so the program waits for Enter), both
  // outputs into `outputFile`; `onExit` is called (on a thread of its own) when the
  // program ends.
  ProcessGroupRun(const std::string& program, const std::string& outputFile,
                  std::function<void()> onExit, bool holdInput = false);
  ~ProcessGroupRun();
  ProcessGroupRun(const ProcessGroupRun&) = delete;
  ProcessGroupRun& operator=(const ProcessGroupRun&) = delete;

  bool started() const { return pid_ > 0; }
  // Kills the whole group at once and waits for the program.
  void killGroup();

 private:
  long pid_ = -1;
  int input_ = -1;  // the held input's writing end
  std::thread waiter_;
};

}  // namespace tunevane::e2e
