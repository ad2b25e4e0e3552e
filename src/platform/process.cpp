#include "platform/process.h"

#include "platform/process_launch.h"

namespace tunevane::platform {

namespace {

class SystemProcessRunner final : public ProcessRunner {
 public:
  ProcessResult run(const ProcessSpec& spec) override {
    ProcessResult result;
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

}  // namespace tunevane::platform
