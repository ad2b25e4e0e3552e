#include "tools/reporting_runner.h"

#include "log/logger.h"

namespace tunevane::tools {

namespace {

class ReportingRunner final : public platform::ProcessRunner {
 public:
  platform::ProcessResult run(const platform::ProcessSpec& spec) override {
    platform::ProcessResult result = platform::systemProcessRunner().run(spec);
    if (result.outputHeldOpen) {
      appLogger().debug().str("tool", spec.program)
          .msg("the tool has ended, but a process it started still held its output: closed it");
    }
    return result;
  }
};

}  // namespace

platform::ProcessRunner& reportingProcessRunner() {
  static ReportingRunner runner;
  return runner;
}

}  // namespace tunevane::tools
