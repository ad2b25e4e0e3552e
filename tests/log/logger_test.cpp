#include "log/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "log/log_render.h"
#include "platform/env.h"
#include "support/fake_environment.h"
#include "support/log_capture.h"

namespace tunevane {
namespace {

using testing::CapturingSink;
using testing::coloured;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr platform::LocalTime kEvening{2025, 3, 7, 21, 4, 5, 3600};
constexpr char kTime[] = "2025-03-07T21:04:05+01:00";
const std::string kPath = "C:\\Users\\dj\\Music\\House\\Track.mp3";

// A logger writing into sinks of its own, with a fixed clock and recorded exits.
class LoggerTest : public ::testing::Test {
 protected:
  Logger make(Level minLevel = Level::debug) {
    LoggerOptions options;
    options.minLevel = minLevel;
    options.out = &out_;
    options.diagnostics = &diagnostics_;
    options.clock = [this] {
      ++clockCalls_;
      return time_;
    };
    options.colour = [this] { return colour_.load(); };
    options.exit = [this](int code) {
      // The fatal line must be out before the process would end.
      linesAtExit_ = out_.lines().size();
      exitCodes_.push_back(code);
    };
    return Logger(std::move(options));
  }

  CapturingSink out_;
  CapturingSink diagnostics_;
  platform::LocalTime time_ = kEvening;
  std::atomic<bool> colour_{false};
  std::atomic<int> clockCalls_{0};
  std::vector<int> exitCodes_;
  std::size_t linesAtExit_ = 0;
};

TEST_F(LoggerTest, FinishedDownloadLineWithAndWithoutColour) {
  Logger logger = make();
  logger.info().str("path", kPath).msg("\xe2\x9c\x94 downloaded");
  colour_ = true;
  logger.info().str("path", kPath).msg("\xe2\x9c\x94 downloaded");

  const std::string quotedPath = "\"C:\\\\Users\\\\dj\\\\Music\\\\House\\\\Track.mp3\"";
  EXPECT_THAT(
      out_.lines(),
      ElementsAre(std::string(kTime) + " INF \xe2\x9c\x94 downloaded path=" + quotedPath + "\n",
                  coloured(90, kTime) + " " + coloured(32, "INF") + " " + coloured(1, "\xe2\x9c\x94 downloaded") +
                      " " + coloured(36, "path=") + quotedPath + "\n"));
  EXPECT_TRUE(diagnostics_.lines().empty());
}

TEST_F(LoggerTest, LevelLabelsColoursAndBoldMessages) {
  Logger logger = make();
  colour_ = true;
  logger.debug().msg("d");
  logger.info().msg("i");
  logger.warn().msg("w");
  logger.error().msg("e");
  logger.fatal().msg("f");
  const std::string time = coloured(90, kTime);
  EXPECT_THAT(out_.lines(), ElementsAre(time + " DBG d\n",  // debug: no colour, plain message
                                        time + " " + coloured(32, "INF") + " " + coloured(1, "i") + "\n",
                                        time + " " + coloured(33, "WRN") + " " + coloured(1, "w") + "\n",
                                        time + " " + coloured(31, "ERR") + " " + coloured(1, "e") + "\n",
                                        time + " " + coloured(31, "FTL") + " " + coloured(1, "f") + "\n"));
}

TEST_F(LoggerTest, ErrorFirstThenFieldsSortedByName) {
  Logger logger = make();
  Error failure("open C:\\x: access denied");
  logger.warn()
      .str("zeta", "last")
      .integer("count", -42)
      .str("empty", "")
      .strs("names", {"a b", "q\"uote", "caf\xc3\xa9", "<&>", "bad\xff"})
      .str("Upper", "sorts-before-lower")
      .err(failure)
      .msg("copy failed");
  EXPECT_THAT(
      out_.lines(),
      ElementsAre(std::string(kTime) +
                  " WRN copy failed error=\"open C:\\\\x: access denied\" Upper=sorts-before-lower"
                  " count=-42 empty= names=[\"a b\",\"q\\\"uote\",\"caf\xc3\xa9\",\"<&>\","
                  "\"bad\xef\xbf\xbd\"] zeta=last\n"));

  colour_ = true;
  logger.error().str("b", "2").err(Error("boom")).msg("");
  EXPECT_EQ(out_.lines().back(), coloured(90, kTime) + " " + coloured(31, "ERR") + " " + coloured(36, "error=") +
                                     coloured(31, coloured(1, "boom")) + " " + coloured(36, "b=") + "2\n");
}

TEST_F(LoggerTest, AbsentErrorAddsNoFieldAndEmptyPartsAreLeftOut) {
  Logger logger = make();
  const Error* none = nullptr;
  logger.info().err(none).str("a", "1").msg("with fields");
  logger.info().err(none).msg("");
  logger.info().integer("n", 0).msg("");
  logger.info().msg("two\nlines and bad \xc3 byte");
  EXPECT_THAT(out_.lines(),
              ElementsAre(std::string(kTime) + " INF with fields a=1\n",
                          std::string(kTime) + " INF\n", std::string(kTime) + " INF n=0\n",
                          std::string(kTime) + " INF two\nlines and bad \xef\xbf\xbd byte\n"));
}

TEST_F(LoggerTest, TimeZoneOffsets) {
  struct Case {
    int offsetSeconds;
    const char* expected;
  };
  const Case cases[] = {{3600, "+01:00"},  {0, "Z"},          {-5 * 3600, "-05:00"},
                        {19800, "+05:30"}, {-1800, "-00:30"}, {-34200, "-09:30"},
                        {50400, "+14:00"}};
  Logger logger = make();
  for (const Case& c : cases) {
    time_ = {1999, 12, 31, 0, 0, 9, c.offsetSeconds};
    logger.info().msg("x");
    EXPECT_EQ(out_.lines().back(), std::string("1999-12-31T00:00:09") + c.expected + " INF x\n");
  }
}

TEST_F(LoggerTest, RawJsonIsRewrittenCompactAndSorted) {
  Logger logger = make();
  logger.info()
      .rawJson("body",
               " {\"b\": [1.0, 1e5, 12345678901234567890123, -0], \"a\": {\"y\":\"\\u2028<\", "
               "\"x\":null}} ")
      .msg("answer");
  EXPECT_THAT(out_.lines(),
              ElementsAre(std::string(kTime) +
                          " INF answer body={\"a\":{\"x\":null,\"y\":\"\\u2028<\"},\"b\":[1.0,1e5,"
                          "12345678901234567890123,-0]}\n"));
}

TEST_F(LoggerTest, InvalidRawJsonSpoilsTheWholeEventIntoDiagnostics) {
  Logger logger = make();
  logger.error().str("a", "1").rawJson("body", "{\"a\":").err(Error("x")).msg("answer");
  logger.error().rawJson("empty", "").msg("answer");
  logger.info().msg("still running");
  EXPECT_THAT(out_.lines(), ElementsAre(std::string(kTime) + " INF still running\n"));
  auto diagnostics = diagnostics_.lines();
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(
      diagnostics[0],
      "cannot write log event: cannot decode it: field \"body\": unexpected end of text at byte 5\n");
  EXPECT_EQ(
      diagnostics[1],
      "cannot write log event: cannot decode it: field \"empty\": unexpected end of text at byte 0\n");
}

// An output that refuses lines, as a closed pipe does.
class RefusingSink final : public platform::LineSink {
 public:
  Status writeLine(std::string_view) override { return fail("write: Broken pipe"); }
};

TEST_F(LoggerTest, ARefusedLineIsReportedToDiagnosticsAndTheRunGoesOn) {
  RefusingSink refusing;
  LoggerOptions options;
  options.out = &refusing;
  options.diagnostics = &diagnostics_;
  options.clock = [this] { return time_; };
  options.colour = [] { return false; };
  Logger logger(std::move(options));
  logger.info().msg("first");
  logger.warn().msg("second");
  EXPECT_THAT(diagnostics_.lines(),
              ElementsAre("cannot write log event: write: Broken pipe\n",
                          "cannot write log event: write: Broken pipe\n"));
}

TEST_F(LoggerTest, EventsBelowTheMinimumLevelCostNothing) {
  Logger logger = make(Level::warn);
  EXPECT_FALSE(logger.enabled(Level::info));
  EXPECT_TRUE(logger.enabled(Level::warn));
  logger.debug().str("a", "b").rawJson("bad", "{").msg("dropped");
  logger.info().err(Error("e")).msg("dropped");
  EXPECT_EQ(clockCalls_, 0);
  logger.warn().msg("w");
  logger.error().msg("e");
  EXPECT_EQ(clockCalls_, 2);
  EXPECT_THAT(out_.lines(),
              ElementsAre(std::string(kTime) + " WRN w\n", std::string(kTime) + " ERR e\n"));
  EXPECT_TRUE(diagnostics_.lines().empty());
}

TEST_F(LoggerTest, UnfinishedOrMovedEventsWriteOnce) {
  Logger logger = make();
  {
    LogEvent abandoned = logger.info();
    abandoned.str("a", "b");
  }
  LogEvent first = logger.info();
  first.str("k", "v");
  LogEvent moved = std::move(first);
  first.msg("nothing");  // the moved-from event is inert
  moved.msg("once");
  moved.msg("twice");
  EXPECT_THAT(out_.lines(), ElementsAre(std::string(kTime) + " INF once k=v\n"));
}

TEST_F(LoggerTest, FatalWritesTheLineThenExitsWithOne) {
  Logger logger = make();
  logger.fatal().err(Error("no token")).msg("cannot start");
  EXPECT_THAT(exitCodes_, ElementsAre(1));
  EXPECT_EQ(linesAtExit_, 1u);
  EXPECT_THAT(out_.lines(),
              ElementsAre(std::string(kTime) + " FTL cannot start error=\"no token\"\n"));

  logger.fatal().rawJson("j", "nope").msg("spoiled");  // spoiled, but still the end
  EXPECT_THAT(exitCodes_, ElementsAre(1, 1));
  EXPECT_EQ(diagnostics_.lines().size(), 1u);
}

TEST_F(LoggerTest, ColourIsAskedForEveryPiece) {
  int calls = 0;
  LoggerOptions options;
  options.out = &out_;
  options.clock = [] { return kEvening; };
  options.colour = [&calls] { return calls++ % 2 == 1; };  // off, on, off, on, ...
  Logger alternating(std::move(options));
  alternating.info().str("a", "1").err(Error("e")).msg("m");
  // time, label, message, "error=", bold, red, "a="
  EXPECT_EQ(calls, 7);
  EXPECT_THAT(out_.lines(), ElementsAre(std::string(kTime) + " " + coloured(32, "INF") + " m " +
                                        coloured(36, "error=") + coloured(31, "e") + " a=1\n"));
}

// The default colour switch reads NO_COLOR from the process environment for every piece.
TEST_F(LoggerTest, NoColorInTheProcessEnvironment) {
  std::optional<std::string> saved = platform::getEnv("NO_COLOR");
  LoggerOptions options;
  options.out = &out_;
  options.clock = [] { return kEvening; };
  Logger logger(std::move(options));

  ASSERT_TRUE(platform::setEnv("NO_COLOR", "1"));
  logger.info().str("a", "b").msg("m");
  ASSERT_TRUE(platform::setEnv("NO_COLOR", ""));
  logger.info().str("a", "b").msg("m");
  ASSERT_TRUE(platform::setEnv("NO_COLOR", "false"));
  logger.info().str("a", "b").msg("m");
  ASSERT_TRUE(platform::setEnv("NO_COLOR", saved.value_or("")));

  const std::string plain = std::string(kTime) + " INF m a=b\n";
  EXPECT_THAT(out_.lines(), ElementsAre(plain,
                                        coloured(90, kTime) + " " + coloured(32, "INF") + " " + coloured(1, "m") +
                                            " " + coloured(36, "a=") + "b\n",
                                        plain));
}

TEST(InitLoggerTest, DebugOnlyWhenExactlyTrue) {
  struct Case {
    std::optional<std::string> debug;
    bool debugLines;
  };
  const Case cases[] = {{"true", true},   {"TRUE", false},  {"True", false}, {"1", false},
                        {"true ", false}, {" true", false}, {"", false},     {std::nullopt, false}};
  for (const Case& c : cases) {
    testing::FakeEnvironment environment;
    if (c.debug) {
      ASSERT_TRUE(environment.set("DEBUG", *c.debug));
    }
    std::shared_ptr<Logger> logger = InitLogger(environment);
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->enabled(Level::debug), c.debugLines) << c.debug.value_or("(unset)");
    EXPECT_TRUE(logger->enabled(Level::info));
  }
}

TEST(AppLoggerTest, DefaultIsInfoAndSetAppLoggerReplacesIt) {
  EXPECT_FALSE(appLogger().enabled(Level::debug));
  EXPECT_TRUE(appLogger().enabled(Level::info));
  {
    testing::CapturedLog log;
    appLogger().debug().str("k", "v").msg("through the app logger");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_THAT(log.lines()[0], HasSubstr(" DBG through the app logger k=v\n"));
  }
  EXPECT_FALSE(appLogger().enabled(Level::debug));
}

TEST(PlainLogTest, DateTimeTextAndErrorMessage) {
  platform::LocalTime morning{2025, 1, 2, 3, 4, 5, -18000};
  EXPECT_EQ(logrender::renderPlainLine(morning, "Error creating request:", "bad \"url\"\n"),
            "2025/01/02 03:04:05 Error creating request: bad \"url\"\n\n");
  EXPECT_EQ(logrender::renderPlainLine(kEvening, "Error parsing response:", ""),
            "2025/03/07 21:04:05 Error parsing response: \n");
}

}  // namespace
}  // namespace tunevane
