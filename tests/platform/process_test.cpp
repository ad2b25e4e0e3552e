#include "platform/process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "process_child.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"

namespace tunevane::platform {
namespace {

using testing::childSpec;
// A hung child is the very fault several tests here look for: they bound their wait.
using testing::finishWithin;
using testing::frameArguments;
using testing::ScopedEnv;
using std::chrono::steady_clock;

ProcessSpec capturing(ProcessSpec spec) {
  spec.stdoutMode = StreamMode::capture;
  spec.stderrMode = StreamMode::capture;
  return spec;
}

bool onWindows() { return nativePathStyle() == PathStyle::windows; }

class ProcessTest : public ::testing::Test {
 protected:
  ScopedEnv child_{testing::kChildVariable, "1"};
  ProcessRunner& runner_ = systemProcessRunner();
};

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  const std::vector<std::string> awkward = {
      "plain",       "with space",     "\"quoted\"",     "'single'",     "back\\slash",
      "trail\\",     "trail two\\\\",  "\\\"",           "a\\\\\"b c",   "",
      "-leading",    "--flag=x y",     "Beyoncé",        "東京",         "🎧 mix",
      "tab\there",   "new\nline",      "  ",             "\"",           "%PATH% $HOME",
      "a&b|c<d>e^f", "C:\\Program Files\\x\\", "\v"};
  std::vector<std::string> args = {"args"};
  args.insert(args.end(), awkward.begin(), awkward.end());
  ProcessResult result = runner_.run(capturing(childSpec(args)));
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.out, frameArguments(awkward));
  EXPECT_EQ(result.err, "");
}

TEST_F(ProcessTest, MegabytesOnBothStreamsAreCapturedWhole) {
  finishWithin(std::chrono::seconds(120), [&] {
    ProcessResult result = runner_.run(capturing(childSpec({"flood", "4"})));
    ASSERT_TRUE(result.status) << result.status.error().message();
    EXPECT_TRUE(result.out == testing::floodText('o', 4 << 20)) << "stdout: " << result.out.size();
    EXPECT_TRUE(result.err == testing::floodText('e', 4 << 20)) << "stderr: " << result.err.size();
  });
}

TEST_F(ProcessTest, NonZeroExitIsAnErrorAndKeepsTheOutput) {
  for (int code : {1, 7, 255}) {
    ProcessResult result = runner_.run(
        capturing(childSpec({"script", "out:partial", "err:why", "exit:" + std::to_string(code)})));
    ASSERT_FALSE(result.status) << code;
    EXPECT_EQ(result.status.how(), ChildOutcome::How::exited);
    EXPECT_EQ(result.status.code(), static_cast<std::uint32_t>(code));
    EXPECT_EQ(result.status.error().message(), "exit status " + std::to_string(code));
    EXPECT_EQ(result.out, "partial");
    EXPECT_EQ(result.err, "why");
  }
}

TEST_F(ProcessTest, AChildEndedByASignalIsToldApartFromAnExit) {
  if (onWindows()) GTEST_SKIP() << "Windows ends no child by a signal";
  ProcessResult result = runner_.run(capturing(childSpec({"script", "out:partial", "raise:15"})));
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.how(), ChildOutcome::How::signalled);
  EXPECT_EQ(result.status.code(), static_cast<std::uint32_t>(SIGTERM));
  EXPECT_EQ(result.status.error().message(), "signal: terminated");
  EXPECT_EQ(result.out, "partial");
}

TEST_F(ProcessTest, StartFailuresSayWhyAndCaptureNothing) {
  ProcessSpec bare = capturing({});
  bare.program = "tunevane-no-such-program";
  ProcessResult result = runner_.run(bare);
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.how(), ChildOutcome::How::notRun);
  EXPECT_EQ(result.status.error().message(),
            "exec: \"tunevane-no-such-program\": executable file not found in PATH");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");

  testing::TempDir dir;
  ProcessSpec path = capturing({});
  path.program = joinPath({dir.path(), "missing", "program.exe"});
  result = runner_.run(path);
  ASSERT_FALSE(result.status);
  EXPECT_NE(result.status.error().message().find(path.program), std::string::npos)
      << result.status.error().message();
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST_F(ProcessTest, StreamsAreCapturedApartMergedOrDiscarded) {
  const std::vector<std::string> steps = {"script", "out:one|", "err:two|", "out:three"};
  ProcessResult apart = runner_.run(capturing(childSpec(steps)));
  ASSERT_TRUE(apart.status);
  EXPECT_EQ(apart.out, "one|three");
  EXPECT_EQ(apart.err, "two|");

  ProcessSpec merged = childSpec(steps);
  merged.mergeOutput = true;
  merged.stderrMode = StreamMode::capture;  // ignored when merged
  ProcessResult together = runner_.run(merged);
  ASSERT_TRUE(together.status);
  EXPECT_EQ(together.out, "one|two|three");
  EXPECT_EQ(together.err, "");

  ProcessResult discarded = runner_.run(childSpec(steps));
  ASSERT_TRUE(discarded.status);
  EXPECT_EQ(discarded.out, "");
  EXPECT_EQ(discarded.err, "");
}

TEST_F(ProcessTest, InheritedStreamsAreOurOwn) {
  // The child runs a grandchild with inherited and discarded streams; whatever reaches
  // the child's own streams lands in our capture.
  ProcessResult outOnly = runner_.run(capturing(childSpec({"relay", "inherit", "discard"})));
  ASSERT_TRUE(outOnly.status) << outOnly.status.error().message();
  EXPECT_EQ(outOnly.out, "grand-outrelay-done");
  EXPECT_EQ(outOnly.err, "");

  ProcessResult errOnly = runner_.run(capturing(childSpec({"relay", "discard", "inherit"})));
  ASSERT_TRUE(errOnly.status) << errOnly.status.error().message();
  EXPECT_EQ(errOnly.out, "relay-done");
  EXPECT_EQ(errOnly.err, "grand-err");
}

TEST_F(ProcessTest, ChildSeesVariablesWeSet) {
  ScopedEnv value("TUNEVANE_TEST_VALUE", "héllo wörld 東京 = x");
  ProcessResult result = runner_.run(capturing(childSpec({"env", "TUNEVANE_TEST_VALUE"})));
  ASSERT_TRUE(result.status);
  EXPECT_EQ(result.out, "héllo wörld 東京 = x");
}

TEST_F(ProcessTest, AnEmptyValueIsSetNotRemoved) {
  const std::string name = "TUNEVANE_TEST_EMPTY";
  ASSERT_TRUE(setEnv(name, "before"));
  ASSERT_TRUE(setEnv(name, ""));
  EXPECT_EQ(getEnv(name), std::optional<std::string>(""));
  ProcessResult result = runner_.run(capturing(childSpec({"env", name})));
  ASSERT_TRUE(result.status);
  EXPECT_EQ(result.out, "") << "the child must see the variable, set and empty";
}

// No system dialog may hold a child that fails to load or crashes: the setting reaches
// every child.
TEST_F(ProcessTest, ChildrenInheritTheSuppressedErrorDialogs) {
  if (!onWindows()) GTEST_SKIP() << "a Windows setting";
  constexpr unsigned long kNoDialogs = 0x0001 | 0x0002 | 0x8000;  // SEM_FAILCRITICALERRORS,
                                                                  // SEM_NOGPFAULTERRORBOX,
                                                                  // SEM_NOOPENFILEERRORBOX
  // The child sets it before anything else can (the test runner sets its own), then
  // reports its own mode and its child's.
  ProcessResult result = runner_.run(capturing(childSpec({"quiet-error-mode"})));
  ASSERT_TRUE(result.status) << result.status.error().message();
  const size_t bar = result.out.find('|');
  ASSERT_NE(bar, std::string::npos) << result.out;
  EXPECT_EQ(std::stoul(result.out.substr(0, bar)) & kNoDialogs, kNoDialogs) << result.out;
  if (testing::runningUnderWine()) GTEST_SKIP() << "Wine gives every child the default mode";
  EXPECT_EQ(std::stoul(result.out.substr(bar + 1)) & kNoDialogs, kNoDialogs) << result.out;
}

TEST_F(ProcessTest, BareNameIsFoundThroughPath) {
  const std::string self = testing::ownExecutablePath();
  std::string name = self.substr(self.find_last_of(onWindows() ? "\\/" : "/") + 1);
  if (onWindows() && name.size() > 4) name.resize(name.size() - 4);  // drop ".exe"
  ScopedEnv path("PATH", parentPath(self));
  ProcessSpec spec = capturing(childSpec({"args", "found me"}));
  spec.program = name;
  ProcessResult result = runner_.run(spec);
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.out, frameArguments({"found me"}));
}

TEST_F(ProcessTest, ManyChildrenAtOnceFromManyThreads) {
  finishWithin(std::chrono::seconds(300), [&] {
    constexpr int kThreads = 20;
    constexpr int kChildren = 50;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i; (i = next++) < kChildren;) {
          const std::vector<std::string> args = {"child " + std::to_string(i), "thread",
                                                 std::to_string(t)};
          std::vector<std::string> all = {"args"};
          all.insert(all.end(), args.begin(), args.end());
          ProcessSpec spec = capturing(childSpec(all));
          spec.mergeOutput = i % 3 == 0;
          ProcessResult result = runner_.run(spec);
          if (!result.status || result.out != frameArguments(args) || !result.err.empty()) {
            std::lock_guard lock(mutex);
            failures.push_back(std::to_string(i) + ": " +
                               (result.status ? "" : result.status.error().message()) + " out=" +
                               result.out + " err=" + result.err);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  });
}

// Each child lists the descriptors it holds: only its standard streams, never a pipe end
// of a sibling started at the same moment by another thread, nor what other code here
// opened without close-on-exec.
TEST_F(ProcessTest, ChildrenHoldOnlyTheirStandardStreams) {
  if (onWindows()) GTEST_SKIP() << "no descriptor listing: see PipesDoNotLeakIntoSiblings";
  testing::StrayDescriptor stray;
  ASSERT_GE(stray.get(), 3);
  finishWithin(std::chrono::seconds(120), [&] {
    constexpr int kThreads = 4;
    constexpr int kEach = 4;
    std::mutex mutex;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kEach; ++i) {
          ProcessSpec spec = capturing(childSpec({"fds"}));
          spec.mergeOutput = (t + i) % 3 == 0;
          ProcessResult result = runner_.run(spec);
          if (!result.status || result.out != "0 1 2") {
            std::lock_guard lock(mutex);
            failures.push_back((result.status ? "" : result.status.error().message()) +
                               " fds=" + result.out);
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(failures.empty()) << ::testing::PrintToString(failures);
  });
}

// Where a child cannot list what it holds: a pipe end that leaked into a sibling keeps our
// read open until that sibling ends, so the short children below would then take about as
// long as the long ones started beside them.
// Long children start at a pace set by how long one start takes here (slow under Windows
// and the sanitizers), so that the load alone never makes a short child slow.
TEST_F(ProcessTest, PipesDoNotLeakIntoSiblings) {
  if (!onWindows()) GTEST_SKIP() << "ChildrenHoldOnlyTheirStandardStreams shows it directly";
  finishWithin(std::chrono::seconds(300), [&] {
    const auto longRun = std::chrono::milliseconds(12000);
    const auto window = std::chrono::milliseconds(3000);
    const auto probeStart = steady_clock::now();
    ASSERT_TRUE(runner_.run(capturing(childSpec({"script", "out:x"}))).status);
    const auto spacing = std::clamp(
        2 * std::chrono::duration_cast<std::chrono::milliseconds>(steady_clock::now() - probeStart),
        std::chrono::milliseconds(150), std::chrono::milliseconds(800));
    std::atomic<bool> stop{false};
    std::atomic<int> shortRuns{0};
    std::atomic<long long> slowestMs{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        while (!stop) {
          const auto start = steady_clock::now();
          ProcessResult result = runner_.run(capturing(childSpec({"script", "out:x"})));
          const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   steady_clock::now() - start).count();
          EXPECT_TRUE(result.status);
          long long seen = slowestMs;
          while (ms > seen && !slowestMs.compare_exchange_weak(seen, ms)) {}
          ++shortRuns;
        }
      });
    }
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([&] {
        std::vector<std::thread> longOnes;
        const auto until = steady_clock::now() + window;
        while (steady_clock::now() < until) {
          longOnes.emplace_back([&] {
            runner_.run(capturing(childSpec(
                {"script", "sleep:" + std::to_string(longRun.count()), "out:y"})));
          });
          std::this_thread::sleep_for(spacing);
        }
        for (std::thread& one : longOnes) one.join();
      });
    }
    std::this_thread::sleep_for(window);
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_GE(shortRuns.load(), 4);
    EXPECT_LT(slowestMs.load(), longRun.count() / 2) << "a short child waited for a long sibling";
  });
}

// A child works in the folder it is given, not in ours; without one it shares ours.
TEST_F(ProcessTest, ChildWorksInTheFolderItIsGiven) {
  testing::TempDir dir;
  const std::string folder = joinPath({dir.path(), "Jürgen's work"});
  ASSERT_TRUE(createDirectories(folder));
  ProcessSpec spec = capturing(childSpec({"cwd"}));
  spec.workingDir = folder;
  ProcessResult given = runner_.run(spec);
  ASSERT_TRUE(given.status) << given.status.error().message();
  EXPECT_EQ(given.out, folder);

  ProcessResult ours = runner_.run(capturing(childSpec({"cwd"})));
  ASSERT_TRUE(ours.status) << ours.status.error().message();
  EXPECT_NE(ours.out, folder);
}

// After an interrupt the running children get their time to end, and nothing new starts.
TEST_F(ProcessTest, StoppingWaitsForRunningChildrenAndStartsNoMore) {
  testing::TempDir dir;
  const std::string marker = joinPath({dir.path(), "grandchild-started"});
  finishWithin(std::chrono::seconds(120), [&] {
    ProcessResult result = runner_.run(capturing(childSpec({"stop-and-wait", "700", marker})));
    ASSERT_TRUE(result.status) << result.status.error().message() << result.err;
    EXPECT_THAT(result.out, ::testing::StartsWith("waited|ended|"));
    EXPECT_THAT(result.out, ::testing::HasSubstr("not started, the program is ending"));
  });
}

// A tool that leaves a process running which inherited its output (Wine's desktop process
// behind ffmpeg.exe, an updater) has still ended: its output is read until then and for a
// moment after, then closed, and the run goes on, told that the output was held. A tool
// that leaves nothing behind is read to the end as ever.
TEST_F(ProcessTest, AToolIsDoneWhenItEndsEvenWhileAProcessItLeftHoldsItsOutput) {
  testing::TempDir dir;
  const std::string stop = joinPath({dir.path(), "stop-holding"});
  finishWithin(std::chrono::seconds(120), [&] {
    ProcessResult plain = runner_.run(capturing(childSpec({"script", "out:all", "err:of it"})));
    EXPECT_EQ(plain.out, "all");
    EXPECT_EQ(plain.err, "of it");
    EXPECT_FALSE(plain.outputHeldOpen);

    const auto start = steady_clock::now();
    ProcessResult held = runner_.run(capturing(childSpec({"leave-holder", stop})));
    const auto took = steady_clock::now() - start;
    testing::writeFile(stop, "");
    EXPECT_TRUE(held.status) << held.status.error().message();
    EXPECT_EQ(held.out, "tool-done");
    EXPECT_TRUE(held.outputHeldOpen);
    // The holder would hold on for a minute.
    EXPECT_LT(took, std::chrono::seconds(30));
  });
}

// A child that outlasts its time limit is ended, captured or not, and reported as not
// run; one that ends in time is not touched by the limit.
TEST_F(ProcessTest, AChildPastItsTimeLimitIsEnded) {
  finishWithin(std::chrono::seconds(120), [&] {
    for (const bool captured : {true, false}) {
      SCOPED_TRACE(captured ? "captured" : "discarded");
      ProcessSpec spec = childSpec({"script", "out:started", "sleep:60000", "out:slept"});
      if (captured) spec = capturing(spec);
      spec.timeLimit = std::chrono::seconds(2);
      const auto start = steady_clock::now();
      ProcessResult hung = runner_.run(spec);
      const auto took = steady_clock::now() - start;
      EXPECT_EQ(hung.status.how(), ChildOutcome::How::notRun);
      EXPECT_THAT(hung.status.error().message(),
                  ::testing::HasSubstr("did not end within 2 s and was ended"));
      EXPECT_GE(took, std::chrono::seconds(2));
      EXPECT_LT(took, std::chrono::seconds(30));
      if (captured) EXPECT_EQ(hung.out, "started");
    }
    ProcessSpec quick = capturing(childSpec({"script", "out:done"}));
    quick.timeLimit = std::chrono::seconds(60);
    ProcessResult done = runner_.run(quick);
    EXPECT_TRUE(done.status) << done.status.error().message();
    EXPECT_EQ(done.out, "done");
  });
}

TEST_F(ProcessTest, ChildrenEndWithTheirParentOnWindows) {
  if (!onWindows()) GTEST_SKIP() << "POSIX children are left to run to their end";
  // The child ends once its grandchild has started. The grandchild holds the child's
  // stdout, which is our pipe: our read ends only when the grandchild is gone, which must
  // be long before its sleep is over.
  testing::TempDir dir;
  const std::string marker = joinPath({dir.path(), "grandchild-started"});
  finishWithin(std::chrono::seconds(180), [&] {
    const auto start = steady_clock::now();
    ProcessResult result = runner_.run(capturing(childSpec({"orphan", "90000", marker})));
    EXPECT_TRUE(result.status) << result.status.error().message();
    EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(45));
  });
}

}  // namespace
}  // namespace tunevane::platform
