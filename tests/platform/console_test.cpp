#include "platform/console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/console_sgr.h"
#include "platform/console_test_support.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

using testing::StdStream;
using testing::StdStreamRedirect;
using testing::TempDir;
using testing::TestConsole;
using testing::readFile;
using testing::writeFile;

constexpr std::uint16_t kSaved = 0x17;  // grey on blue: the background must survive
constexpr std::uint16_t kBackground = kSaved & ~kForegroundMask;
constexpr std::uint16_t kGrey = kBackground | kAttributeIntensity;
constexpr std::uint16_t kRed = kBackground | kAttributeRed;
constexpr std::uint16_t kGreen = kBackground | kAttributeGreen;
constexpr std::uint16_t kYellow = kBackground | kAttributeRed | kAttributeGreen;
constexpr std::uint16_t kCyan = kBackground | kAttributeGreen | kAttributeBlue;
constexpr std::uint16_t kBold = kSaved | kAttributeIntensity;

TEST(SplitColourRuns, TurnsSequencesIntoAttributes) {
  struct Case {
    const char* name;
    std::string line;
    std::vector<ConsoleTextRun> runs;
  };
  const Case cases[] = {
      {"plain text", "hello\n", {{"hello\n", kSaved}}},
      {"empty line", "", {}},
      {"log line",
       "\x1b[90m2025-03-07T21:04:05+01:00\x1b[0m \x1b[32mINF\x1b[0m \x1b[1m\xe2\x9c\x94 downloaded"
       "\x1b[0m \x1b[36mpath=\x1b[0m\"C:\\\\x\"\n",
       {{"2025-03-07T21:04:05+01:00", kGrey},
        {" ", kSaved},
        {"INF", kGreen},
        {" ", kSaved},
        {"\xe2\x9c\x94 downloaded", kBold},
        {" ", kSaved},
        {"path=", kCyan},
        {"\"C:\\\\x\"\n", kSaved}}},
      {"bold inside red", "\x1b[31m\x1b[1mboom\x1b[0m\x1b[0m!",
       {{"boom", kRed | kAttributeIntensity}, {"!", kSaved}}},
      {"warn and fatal colours", "\x1b[33mWRN\x1b[0m\x1b[31mFTL\x1b[0m",
       {{"WRN", kYellow}, {"FTL", kRed}}},
      {"several numbers in one sequence", "\x1b[1;36mk\x1b[m v",
       {{"k", kCyan | kAttributeIntensity}, {" v", kSaved}}},
      {"bold ends, colour stays", "\x1b[1;32ma\x1b[22mb\x1b[39mc",
       {{"a", kGreen | kAttributeIntensity}, {"b", kGreen}, {"c", kSaved}}},
      {"unknown numbers change nothing", "\x1b[4ma\x1b[45mb", {{"ab", kSaved}}},
      {"equal neighbours are joined", "a\x1b[0mb\x1b[32m\x1b[0mc", {{"abc", kSaved}}},
      {"a lone escape stays text", "a\x1b b", {{"a\x1b b", kSaved}}},
      {"other sequences stay text", "\x1b[2Jx", {{"\x1b[2Jx", kSaved}}},
      {"an unfinished sequence stays text", "a\x1b[31", {{"a\x1b[31", kSaved}}},
      {"colour left open at the end", "\x1b[31mred", {{"red", kRed}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitColourRuns(c.line, kSaved), c.runs) << c.name;
  }
}

TEST(ConsoleSinks, FilesReceiveTheBytesUnchanged) {
  TempDir tmp;
  const std::string line =
      "\x1b[90m2025\x1b[0m \x1b[32mINF\x1b[0m \xe2\x9c\x94 Beyonc\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac "
      "\xf0\x9f\x8e\xa7 \xff\r\n";
  for (StdStream stream : {StdStream::output, StdStream::error}) {
    const std::string path = joinPath({tmp.path(), "out.txt"});
    {
      StdStreamRedirect redirect(stream, path);
      ASSERT_EQ(redirect.failure(), "");
      LineSink& sink = stream == StdStream::output ? stdoutSink() : stderrSink();
      sink.writeLine(line);
      sink.writeLine("second\n");
    }
    EXPECT_EQ(readFile(path), line + "second\n");
  }
}

// The progress title never adds a byte to standard output that is a file.
TEST(ConsoleTitle, NothingReachesAFile) {
  TempDir tmp;
  const std::string path = joinPath({tmp.path(), "out.txt"});
  {
    StdStreamRedirect redirect(StdStream::output, path);
    ASSERT_EQ(redirect.failure(), "");
    setConsoleTitle("Tunevane — 1 of 2 downloaded, 0 failed");
    stdoutSink().writeLine("line\n");
    restoreConsoleTitle();
  }
  EXPECT_EQ(readFile(path), "line\n");
}

TEST(ReadStdinLine, ReadsUpToAndIncludingTheFirstLineFeed) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"first of two lines", "yes\nno\n", "yes\n"},
      {"carriage return kept", "ok\r\nmore", "ok\r\n"},
      {"end of input without a line feed", "last words", "last words"},
      {"nothing at all", "", ""},
      {"longer than the buffer", std::string(5000, 'x') + "\ny", std::string(5000, 'x') + "\n"},
  };
  TempDir tmp;
  for (const Case& c : cases) {
    const std::string path = joinPath({tmp.path(), "in.txt"});
    writeFile(path, c.input);
    StdStreamRedirect redirect(StdStream::input, path);
    ASSERT_EQ(redirect.failure(), "");
    EXPECT_EQ(readStdinLine(), c.expected) << c.name;
  }
}

TEST(ExitNowDeathTest, EndsAtOnceWithTheCodeAndNoCleanUp) {
  // A clean-up that ran would change the exit code.
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(99); });
        exitNow(3);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST(WindowsConsole, ColourSequencesBecomeAttributesWhenTheConsoleCannotProcessThem) {
  TestConsole console(/*processesSequences=*/false);
  if (!console.unavailable().empty()) GTEST_SKIP() << console.unavailable();
  const std::uint16_t saved = console.initialAttributes();
  const std::uint16_t background = saved & ~kForegroundMask;
  stdoutSink().writeLine(
      "\x1b[90mT\x1b[0m \x1b[32mINF\x1b[0m \x1b[1m\xe2\x9c\x94 Beyonc\xc3\xa9\x1b[0m "
      "\x1b[36mk=\x1b[0mv\n");
  EXPECT_EQ(console.rowText(0, 20), "T INF \xe2\x9c\x94 Beyonc\xc3\xa9 k=v ");
  const std::uint16_t grey = background | kAttributeIntensity;
  const std::uint16_t green = background | kAttributeGreen;
  const std::uint16_t bold = saved | kAttributeIntensity;
  const std::uint16_t cyan = background | kAttributeGreen | kAttributeBlue;
  const std::vector<std::uint16_t> expected = {
      grey, saved, green, green, green, saved, bold, bold, bold, bold,
      bold, bold,  bold,  bold,  bold,  saved, cyan, cyan,  saved};
  EXPECT_EQ(console.rowAttributes(0, 19), expected);
  EXPECT_EQ(console.currentAttributes(), saved) << "attributes restored after the line";
}

TEST(WindowsConsole, TextGoesOutUnchangedWhenTheConsoleProcessesSequences) {
  TestConsole console(/*processesSequences=*/true);
  if (!console.unavailable().empty()) GTEST_SKIP() << console.unavailable();
  stdoutSink().writeLine("\xe6\x9d\xb1\xe4\xba\xac \xe2\x9c\x94 ok\n");
  EXPECT_EQ(console.rowText(0, 7), "\xe6\x9d\xb1\xe4\xba\xac \xe2\x9c\x94 ok");
  EXPECT_EQ(console.currentAttributes(), console.initialAttributes());
}

}  // namespace
}  // namespace tunevane::platform
