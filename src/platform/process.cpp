#include "platform/process.h"

#include <condition_variable>
#include <string>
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
      result.status = ChildOutcome::notRun(
          Error("fork/exec " + spec.program + ": not started, the program is ending"));
      return result;
    }
    bool started = false;
    Result<ChildOutcome> outcome = launchAndCollect(spec, result, started);
    result.status = outcome ? *outcome : ChildOutcome::notRun(std::move(outcome.error()));
    // A child that never started has nothing to show.
    if (!started) {
      result.out.clear();
      result.err.clear();
    }
    return result;
  }
};

}  // namespace

ChildOutcome ChildOutcome::exited(std::uint32_t code) {
  ChildOutcome outcome;
  outcome.code_ = code;
  return outcome;
}

ChildOutcome ChildOutcome::signalled(int signal) {
  ChildOutcome outcome;
  outcome.how_ = How::signalled;
  outcome.code_ = static_cast<std::uint32_t>(signal);
  return outcome;
}

ChildOutcome ChildOutcome::exception(std::uint32_t ntStatus) {
  ChildOutcome outcome;
  outcome.how_ = How::exception;
  outcome.code_ = ntStatus;
  return outcome;
}

ChildOutcome ChildOutcome::notRun(Error why) {
  ChildOutcome outcome;
  outcome.how_ = How::notRun;
  outcome.why_ = std::move(why);
  return outcome;
}

Error ChildOutcome::error() const {
  switch (how_) {
    case How::signalled:
      return Error("signal: " + signalDescription(static_cast<int>(code_)));
    case How::notRun:
      return *why_;
    case How::exited:
    case How::exception:
      break;
  }
  return Error("exit status " + std::to_string(code_));
}

Error timeLimitError(const std::string& program, std::chrono::milliseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return Error(program + " did not end within " + std::to_string(seconds) +
               " s and was ended");
}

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
