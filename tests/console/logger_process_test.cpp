// The logger in a real process: lines through the real standard output into a pipe, and
// a fatal event ending the process. The test program starts a copy of itself that runs
// the disabled child test below.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/logger.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"

namespace tunevane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Carries the mode from runChild to the copy of the program; empty or unset makes the child test
// skip itself.
constexpr char kModeVariable[] = "TUNEVANE_LOGGER_CHILD";
constexpr int kThreads = 4;
constexpr int kLines = 2500;

std::string esc(int code, const std::string& piece) {
  return "\x1b[" + std::to_string(code) + "m" + piece + "\x1b[0m";
}

// Expected text of a stress line after the time and its space. The fields stand as line, path,
// thread, although the child adds them as thread, path, line. The path is quoted with doubled
// backslashes: thread 2 gives "C:\\lib\\t2\\f.mp3".
std::string stressRest(int thread, int line) {
  return esc(32, "INF") + " " + esc(1, "stress") + " " + esc(36, "line=") + std::to_string(line) +
         " " + esc(36, "path=") + "\"C:\\\\lib\\\\t" + std::to_string(thread) + "\\\\f.mp3\" " +
         esc(36, "thread=") + std::to_string(thread) + "\n";
}

// True when `time` is a grey RFC 3339 time to whole seconds with a zone.
bool isColouredTime(const std::string& time) {
  const std::string open = "\x1b[90m";
  const std::string close = "\x1b[0m";
  // Without this check a short text would make the subtraction below wrap round, as sizes are
  // unsigned.
  if (time.size() < open.size() + close.size()) return false;
  if (time.compare(0, open.size(), open) != 0) return false;
  if (time.compare(time.size() - close.size(), close.size(), close) != 0) return false;
  std::string stamp = time.substr(open.size(), time.size() - open.size() - close.size());
  std::string shape;
  // Turning each digit into 9 leaves one shape to compare. A time ends in Z (20 characters) or in
  // an offset such as +02:00 (19 + 6 = 25 characters).
  for (char c : stamp) shape += (c >= '0' && c <= '9') ? '9' : c;
  return shape == "9999-99-99T99:99:99Z" ||
         (shape.size() == 25 && shape.compare(0, 19, "9999-99-99T99:99:99") == 0 &&
          (shape[19] == '+' || shape[19] == '-') && shape.compare(20, 5, "99:99") == 0);
}

// Each piece keeps its line feed, so "a\nb" gives "a\n" and "b", and a line cut short differs from
// a whole one. Empty text gives no lines.
std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

// Runs the child test in a copy of this program with NO_COLOR empty, capturing its
// standard output through a pipe.
platform::ProcessResult runChild(const std::string& mode) {
  std::optional<std::string> savedNoColor = platform::getEnv("NO_COLOR");
  EXPECT_TRUE(platform::setEnv(kModeVariable, mode));
  EXPECT_TRUE(platform::setEnv("NO_COLOR", ""));
  platform::ProcessSpec spec;
  spec.program = platform::executablePath().value_or("");
  // The filter picks the child test alone; its DISABLED_ prefix keeps it out of ordinary runs, so
  // the second flag is needed too.
  spec.args = {"--gtest_filter=LoggerChildProcess.DISABLED_Run", "--gtest_also_run_disabled_tests"};
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = platform::systemProcessRunner().run(spec);
  // Clearing the mode lets the child test skip again if it is run in this process.
  EXPECT_TRUE(platform::setEnv(kModeVariable, ""));
  EXPECT_TRUE(platform::setEnv("NO_COLOR", savedNoColor.value_or("")));
  return result;
}

TEST(LoggerChildProcess, DISABLED_Run) {
  std::optional<std::string> mode = platform::getEnv(kModeVariable);
  if (!mode || mode->empty()) GTEST_SKIP() << "only run as a child of the tests below";
  std::shared_ptr<Logger> logger = InitLogger();
  if (*mode == "stress") {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The thread number is copied because the loop goes on changing t; the logger can be shared
      // by reference since all threads are joined before it goes away.
      threads.emplace_back([&logger, t] {
        for (int i = 0; i < kLines; ++i) {
          logger->info()
              .integer("thread", t)
              .str("path", "C:\\lib\\t" + std::to_string(t) + "\\f.mp3")
              .integer("line", i)
              .msg("stress");
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
  } else if (*mode == "plain") {
    plainLog("Error parsing response:", Error("unexpected end of JSON input"));
  } else if (*mode == "fatal") {
    logger->info().msg("before the end");
    logger->fatal().str("why", "test").msg("the end");
    // Reached only if the fatal event fails to end the process; the parent checks that this text
    // is absent.
    logger->info().msg("after the end");
  }
}

TEST(LoggerProcessTest, ManyThreadsWriteWholeColouredLinesIntoAPipe) {
  platform::ProcessResult result = runChild("stress");
  ASSERT_TRUE(result.status.has_value()) << result.status.error().message() << "\n" << result.err;

  // Lines of different threads may mix, but those of one thread must come in order, so each thread
  // has its own next expected number. This catches lost, repeated and swapped lines.
  std::vector<int> next(kThreads, 0);
  int seen = 0;
  for (const std::string& line : splitLines(result.out)) {
    if (line.find("stress") == std::string::npos) continue;  // the test framework's own lines
    std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    ASSERT_TRUE(isColouredTime(line.substr(0, space))) << line;
    std::size_t at = line.find("thread=\x1b[0m");
    ASSERT_NE(at, std::string::npos) << line;
    // One character is enough for the thread number because kThreads is below ten.
    int t = line[at + std::string_view("thread=\x1b[0m").size()] - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    EXPECT_EQ(line.substr(space + 1), stressRest(t, next[t]++));
    ++seen;
  }
  // Also fails when lines are missing at the end of a thread's run, which the loop above cannot
  // notice: 4 * 2500 = 10000 are due.
  EXPECT_EQ(seen, kThreads * kLines);
}

TEST(LoggerProcessTest, FatalLineIsTheLastOutputAndTheExitCodeIsOne) {
  platform::ProcessResult result = runChild("fatal");
  ASSERT_FALSE(result.status.has_value());
  EXPECT_EQ(result.status.error().message(), "exit status 1");
  std::vector<std::string> lines = splitLines(result.out);
  // The line before the last is read next, so there must be at least two.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr(esc(1, "before the end") + "\n"));
  const std::string& last = lines.back();
  EXPECT_TRUE(isColouredTime(last.substr(0, last.find(' ')))) << last;
  // The test framework would print its own closing lines after a normal finish, so a fatal line in
  // last place shows that the process ended there.
  EXPECT_EQ(last.substr(last.find(' ') + 1),
            esc(31, "FTL") + " " + esc(1, "the end") + " " + esc(36, "why=") + "test\n");
  EXPECT_THAT(result.out, Not(HasSubstr("after the end")));
}

TEST(LoggerProcessTest, PlainLineGoesToStandardError) {
  platform::ProcessResult result = runChild("plain");
  ASSERT_TRUE(result.status.has_value()) << result.status.error().message();
  EXPECT_THAT(result.out, Not(HasSubstr("Error parsing")));
  std::vector<std::string> lines = splitLines(result.err);
  ASSERT_EQ(lines.size(), 1u) << result.err;
  std::string shape;
  // The plain prefix is 20 characters: ten for the date, a space, eight for the time and a space.
  // It has no colour and no zone.
  for (char c : lines[0].substr(0, 20)) shape += (c >= '0' && c <= '9') ? '9' : c;
  EXPECT_EQ(shape, "9999/99/99 99:99:99 ");
  EXPECT_EQ(lines[0].substr(20), "Error parsing response: unexpected end of JSON input\n");
}

}  // namespace
}  // namespace tunevane
