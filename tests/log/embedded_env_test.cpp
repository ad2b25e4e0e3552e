/*
 * Checks how embedded settings text becomes name and value pairs, and how those pairs reach an
 * environment. The parsing tests compare whole pair lists from parseEnvText. The loading tests
 * hand text and an environment to loadEmbeddedEnv, then look at the values that arrived and at the
 * log captured meanwhile. Two of them use a fake environment, and two write to that of the running
 * process.
 */
#include "log/embedded_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "support/fake_environment.h"
#include "support/log_capture.h"

namespace tunevane {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

TEST(ParseEnvTextTest, FollowsTheTextForm) {
  struct Case {
    const char* what;
    std::string content;
    // A list rather than a map, so order, empty names and repeated names all count in the
    // comparison.
    Pairs expected;
  };
  // Values are trimmed first and then lose one pair of double quotes if they have one at both
  // ends. So T keeps the spaces inside its quotes, and ""a"" becomes "a" with one pair left. A
  // lone quote is not a pair, and "abc" # note ends in a letter, so both stay whole.
  const std::vector<Case> cases = {
      {"plain pairs, last line without a break", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
      {"only the first '=' splits", "URL=a=b==c\n", {{"URL", "a=b==c"}}},
      {"spaces and tabs around name and value", "  NAME \t=\t value with  inner  \n",
       {{"NAME", "value with  inner"}}},
      {"comments, also after leading spaces", "# A=1\n   # B=2\n\t#C=3\nD=4 # not a comment",
       {{"D", "4 # not a comment"}}},
      {"empty and blank lines, lines without '='", "\n   \nJUSTTEXT\n\r\nE=5\n", {{"E", "5"}}},
      {"double quotes are stripped once", "Q=\"quoted value\"\nR=\"\"a\"\"", {{"Q", "quoted value"},
                                                                              {"R", "\"a\""}}},
      {"two double quotes give an empty value", "EMPTY=\"\"", {{"EMPTY", ""}}},
      {"a single double quote stays", "ONE=\"", {{"ONE", "\""}}},
      {"an opening quote alone stays", "OPEN=\"abc", {{"OPEN", "\"abc"}}},
      {"a comment after the closing quote keeps both", "C=\"abc\" # note",
       {{"C", "\"abc\" # note"}}},
      {"single quotes stay", "S='abc'", {{"S", "'abc'"}}},
      {"quotes inside the trimmed value only", "T=  \"  padded  \"  ", {{"T", "  padded  "}}},
      {"no escapes, no expansion", "X=a\\nb $HOME ${HOME}", {{"X", "a\\nb $HOME ${HOME}"}}},
      {"empty value", "EMPTYVAL=\nSPACES=   ", {{"EMPTYVAL", ""}, {"SPACES", ""}}},
      {"an empty name is still a pair", "=x\n  = y\nOK=1", {{"", "x"}, {"", "y"}, {"OK", "1"}}},
      {"repeated names all appear in order", "K=1\nK=2", {{"K", "1"}, {"K", "2"}}},
      {"no-break and ideographic spaces are white space",
       "\xc2\xa0N\xe3\x80\x80=\xe2\x80\x83v\xc2\xa0", {{"N", "v"}}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseEnvText(c.content), c.expected) << c.what;
  }
}

TEST(ParseEnvTextTest, CarriageReturnsDoNotChangeThePairs) {
  const std::string lf = "# credentials\nSPOTIPY_CLIENT_ID=abc\nQ=\"x y\"\n\nLAST=end\n";
  std::string crlf;
  // With the added carriage return the Q line no longer ends in its quote. The return has to go
  // before the quotes are looked at, or they would stay in the value.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(parseEnvText(crlf), parseEnvText(lf));
  // Two empty lists would be equal as well; the count of three, for SPOTIPY_CLIENT_ID, Q and LAST,
  // rules that out.
  EXPECT_EQ(parseEnvText(lf).size(), 3u);
}

TEST(LoadEmbeddedEnvTest, SetsEveryPairLaterLinesWinningAndLogsTheCountOnly) {
  testing::CapturedLog log;
  testing::FakeEnvironment env{{"SPOTIPY_CLIENT_ID", "from-the-user"}};

  loadEmbeddedEnv(
      "SPOTIPY_CLIENT_ID=embedded-id-value\n"
      "SPOTIPY_CLIENT_SECRET=\"embedded-secret-value\"\n"
      "# COMMENTED=out\n"
      "REPEATED=first-value\n"
      "REPEATED=second-value\n",
      env);

  EXPECT_EQ(env.values(), (std::map<std::string, std::string>{
                              {"SPOTIPY_CLIENT_ID", "embedded-id-value"},
                              {"SPOTIPY_CLIENT_SECRET", "embedded-secret-value"},
                              {"REPEATED", "second-value"}}));
  // The count is of pairs, not of names: two SPOTIPY lines and REPEATED twice make 4, though three
  // variables are set.
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("INF loaded 4 env vars from embedded .env\n")));
  for (const char* value : {"embedded-id-value", "embedded-secret-value", "first-value",
                            "second-value"}) {
    EXPECT_THAT(log.text(), Not(HasSubstr(value)));
  }
}

TEST(LoadEmbeddedEnvTest, LogsNothingWithoutPairs) {
  for (const char* content : {"", "# only a comment\n\n", "NOEQUALS\n"}) {
    testing::CapturedLog log;
    testing::FakeEnvironment env;
    loadEmbeddedEnv(content, env);
    EXPECT_EQ(env.sets(), 0) << content;
    EXPECT_THAT(log.lines(), IsEmpty()) << content;
  }
}

TEST(LoadEmbeddedEnvTest, ReplacesAVariableOfTheRealEnvironment) {
  testing::CapturedLog log;
  const std::string name = "TUNEVANE_EMBEDDED_ENV_TEST_VALUE";
  // The variable has to exist beforehand, or the test would show a new one being set and not an
  // old one replaced.
  ASSERT_TRUE(platform::setEnv(name, "from the user"));
  loadEmbeddedEnv(name + "=\"from the program\"\n", platform::processEnvironment());
  EXPECT_EQ(platform::getEnv(name), "from the program");
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("loaded 1 env vars from embedded .env")));
}

// Pairs the system refuses were still handed over: counted, and nothing else is set in
// their place (a name or value cut short at a NUL byte would be a different setting).
TEST(LoadEmbeddedEnvTest, RefusedPairsAreCountedAndSetNothingElse) {
  testing::CapturedLog log;
  using namespace std::string_literals;
  // The s suffix keeps the full length of the literal. Read as a C string, the text would end at
  // the first NUL, in its second line, and the later pairs would be lost.
  const std::string content = "=nameless\n"
                              "TUNEVANE_EMBEDDED_NUL\0NAME=x\n"
                              "TUNEVANE_EMBEDDED_NUL_VALUE=cut\0short\n"
                              "TUNEVANE_EMBEDDED_AFTER=set\n"s;
  loadEmbeddedEnv(content, platform::processEnvironment());
  EXPECT_EQ(platform::getEnv("TUNEVANE_EMBEDDED_NUL"), std::nullopt);
  EXPECT_EQ(platform::getEnv("TUNEVANE_EMBEDDED_NUL_VALUE"), std::nullopt);
  // A refused pair does not stop the load: this one comes last and is still set.
  EXPECT_EQ(platform::getEnv("TUNEVANE_EMBEDDED_AFTER"), "set");
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("loaded 4 env vars from embedded .env")));
}

}  // namespace
}  // namespace tunevane
