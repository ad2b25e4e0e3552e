#include "platform/process.h"

#include <condition_variable>
#include <mutex>

#include "platform/process_launch.h"

namespace tunevane::platform {

namespace {

// The children started through the real runner that have not ended yet, and whether
// starting more is still allowed.
struct RunningChildren {
  std::mutex lock;
  std::condition_variable ended;
  int count = 0;
  bool stopping = false;
};

RunningChildren& runningChildren() {
  static RunningChildren children;
  return children;
}

// Counts one child from before its start until it has been waited for.
class ChildSlot {
 public:
  ChildSlot() {
    RunningChildren& children = runningChildren();
    std::lock_guard guard(children.lock);
    if (children.stopping) return;
    ++children.count;
    taken_ = true;
  }
  ~ChildSlot() {
    if (!taken_) return;
    RunningChildren& children = runningChildren();
    std::lock_guard guard(children.lock);
    --children.count;
    children.ended.notify_all();
  }
  ChildSlot(const ChildSlot&) = delete;
  ChildSlot& operator=(const ChildSlot&) = delete;
  bool taken() const { return taken_; }

 private:
  bool taken_ = false;
};

class SystemProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessSpec& spec) override {
    ProcessResult result;
    const ChildSlot slot;
    if (!slot.taken()) {
      result.status = fail(Error("fork/exec " + spec.program + ": not started, the program is ending"));
      return result;
    }
    bool started = false;
    result.status = launchAndCollect(spec, result, started);
    // A child that never started has nothing to show.
    if (!started) {
      result.out.clear();
      result.err.clear();
    }
    return result;
  }
};

}  // namespace

ProcessRunner& systemProcessRunner() {
  static SystemProcessRunner runner;
  return runner;
}

bool stopStartingChildrenAndWait(std::chrono::milliseconds grace) {
  RunningChildren& children = runningChildren();
  std::unique_lock guard(children.lock);
  children.stopping = true;
  return children.ended.wait_for(guard, grace, [&] { return children.count == 0; });
}

}  // namespace tunevane::platform
