// The logger in a real process: lines through the real standard output into a pipe, and
// a fatal event ending the process. The test program starts a copy of itself that runs
// the disabled child test below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "log/logger.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/text_lines.h"

namespace tunevane {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::coloured;
using testing::splitLines;

constexpr char kModeVariable[] = "TUNEVANE_LOGGER_CHILD";
// Lines several times longer than a pipe holds, so a line that is not written under one
// lock is cut into pieces by the other threads' lines.
constexpr int kThreads = 4;
constexpr int kLines = 8;

std::size_t payloadSize(int thread, int line) {
  return 100000 + static_cast<std::size_t>(thread) * 7919 + static_cast<std::size_t>(line) * 104729;
}

// The line that thread `thread` logs as its `line`-th, after its time part.
std::string longLineRest(int thread, int line) {
  return coloured(32, "INF") + " " + coloured(1, "long") + " " + coloured(36, "line=") +
         std::to_string(line) + " " + coloured(36, "payload=") +
         std::string(payloadSize(thread, line), static_cast<char>('a' + thread)) + " " +
         coloured(36, "thread=") + std::to_string(thread);
}

// True when `time` is a grey RFC 3339 time to whole seconds with a zone.
bool isColouredTime(const std::string& time) {
  const std::string open = "\x1b[90m";
  const std::string close = "\x1b[0m";
  if (time.size() < open.size() + close.size()) return false;
  if (time.compare(0, open.size(), open) != 0) return false;
  if (time.compare(time.size() - close.size(), close.size(), close) != 0) return false;
  std::string stamp = time.substr(open.size(), time.size() - open.size() - close.size());
  std::string shape;
  for (char c : stamp) shape += (c >= '0' && c <= '9') ? '9' : c;
  return shape == "9999-99-99T99:99:99Z" ||
         (shape.size() == 25 && shape.compare(0, 19, "9999-99-99T99:99:99") == 0 &&
          (shape[19] == '+' || shape[19] == '-') && shape.compare(20, 5, "99:99") == 0);
}

// Runs the child test in a copy of this program with NO_COLOR empty, capturing its
// standard output through a pipe.
platform::ProcessResult runChild(const std::string& mode) {
  std::optional<std::string> savedNoColor = platform::getEnv("NO_COLOR");
  EXPECT_TRUE(platform::setEnv(kModeVariable, mode));
  EXPECT_TRUE(platform::setEnv("NO_COLOR", ""));
  platform::ProcessSpec spec;
  spec.program = platform::executablePath().value_or("");
  spec.args = {"--gtest_filter=LoggerChildProcess.DISABLED_Run", "--gtest_also_run_disabled_tests"};
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = platform::systemProcessRunner().run(spec);
  EXPECT_TRUE(platform::setEnv(kModeVariable, ""));
  EXPECT_TRUE(platform::setEnv("NO_COLOR", savedNoColor.value_or("")));
  return result;
}

TEST(LoggerChildProcess, DISABLED_Run) {
  std::optional<std::string> mode = platform::getEnv(kModeVariable);
  if (!mode || mode->empty()) GTEST_SKIP() << "only run as a child of the tests below";
  std::shared_ptr<Logger> logger = InitLogger();
  if (*mode == "long") {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i) {
          logger->info()
              .integer("thread", t)
              .str("payload", std::string(payloadSize(t, i), static_cast<char>('a' + t)))
              .integer("line", i)
              .msg("long");
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  } else if (*mode == "plain") {
    plainLog("Error parsing response:", Error("unexpected end of JSON input"));
  } else if (*mode == "fatal") {
    logger->info().msg("before the end");
    logger->fatal().str("why", "test").msg("the end");
    logger->info().msg("after the end");
  }
}

TEST(LoggerProcessTest, LinesLongerThanAPipeHoldsStayWholeAcrossThreads) {
  platform::ProcessResult result = runChild("long");
  ASSERT_TRUE(static_cast<bool>(result.status)) << result.status.error().message() << "\n" << result.err;
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');

  std::vector<int> next(kThreads, 0);
  int seen = 0;
  for (const std::string& line : splitLines(result.out)) {
    if (line.find("line=") == std::string::npos) continue;  // the test framework's own lines
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line.substr(0, 200);
    ASSERT_TRUE(isColouredTime(line.substr(0, space))) << line.substr(0, 200);
    const std::string threadField = coloured(36, "thread=");
    const std::size_t at = line.rfind(threadField);
    ASSERT_NE(at, std::string::npos) << line.substr(0, 200);
    const int t = line[at + threadField.size()] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line.substr(0, 200);
    ASSERT_LT(next[t], kLines);
    // Not EXPECT_EQ on the texts: a failure would print megabytes.
    EXPECT_TRUE(line.substr(space + 1) == longLineRest(t, next[t]))
        << "thread " << t << " line " << next[t] << " is broken: " << line.size() << " bytes";
    ++next[t];
    ++seen;
  }
  EXPECT_EQ(seen, kThreads * kLines);
}

TEST(LoggerProcessTest, FatalLineIsTheLastOutputAndTheExitCodeIsOne) {
  platform::ProcessResult result = runChild("fatal");
  ASSERT_FALSE(static_cast<bool>(result.status));
  EXPECT_EQ(result.status.error().message(), "exit status 1");
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');
  std::vector<std::string> lines = splitLines(result.out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], EndsWith(coloured(1, "before the end")));
  const std::string& last = lines.back();
  EXPECT_TRUE(isColouredTime(last.substr(0, last.find(' ')))) << last;
  EXPECT_EQ(last.substr(last.find(' ') + 1),
            coloured(31, "FTL") + " " + coloured(1, "the end") + " " + coloured(36, "why=") + "test");
  EXPECT_THAT(result.out, Not(HasSubstr("after the end")));
}

TEST(LoggerProcessTest, PlainLineGoesToStandardError) {
  platform::ProcessResult result = runChild("plain");
  ASSERT_TRUE(static_cast<bool>(result.status)) << result.status.error().message();
  EXPECT_THAT(result.out, Not(HasSubstr("Error parsing")));
  std::vector<std::string> lines = splitLines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(result.err.back(), '\n');
  std::string shape;
  for (char c : lines[0].substr(0, 20)) shape += (c >= '0' && c <= '9') ? '9' : c;
  EXPECT_EQ(shape, "9999/99/99 99:99:99 ");
  EXPECT_EQ(lines[0].substr(20), "Error parsing response: unexpected end of JSON input");
}

}  // namespace
}  // namespace tunevane
