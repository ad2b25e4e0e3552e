#include "platform/interrupt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/path.h"
#include "platform/process.h"
#include "process_child.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"

namespace tunevane::platform {
namespace {

// A real Ctrl+C, raised on a console of the child's own: the child ends with the status
// Windows gives an interrupted program, but only after its grandchild had its time to end
// and after the end hook (which puts the title back in the program) ran.
TEST(Interrupt, EndsAfterTheChildrenAndAfterTheEndHook) {
  if (nativePathStyle() != PathStyle::windows) {
    GTEST_SKIP() << "POSIX leaves interrupts to the terminal, which reaches every child";
  }
  testing::TempDir dir;
  testing::ScopedEnv child(testing::kChildVariable, "1");
  testing::finishWithin(std::chrono::seconds(150), [&] {
    ProcessSpec spec = testing::childSpec({"interrupt", dir.path(), "700"});
    spec.stdoutMode = StreamMode::capture;
    spec.stderrMode = StreamMode::capture;
    const ProcessResult result = systemProcessRunner().run(spec);
    ASSERT_FALSE(result.status) << "the child ended with status 0";
    EXPECT_EQ(result.status.how(), ChildOutcome::How::exception);
    EXPECT_EQ(result.status.error().message(),
              "exit status " + std::to_string(0xC000013AU))
        << result.out << result.err;
    // Empty: the hook never ran; "running": the child did not wait for its grandchild.
    EXPECT_EQ(testing::readFile(joinPath({dir.path(), "before-end"})), "ended");
  });
}

}  // namespace
}  // namespace tunevane::platform
