/*
 * Checks how command-line arguments become one start action and how a rejected one is reported.
 * The first test parses each list in a table and compares the action and the argument named as
 * unknown. There, help wins over dry run and version, and an unknown argument wins over help.
 */
#include "app/start_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunevane {
namespace {

TEST(StartOptions, ReadsTheFewArgumentsItKnowsAndNamesTheFirstOtherOne) {
  struct Case {
    std::vector<std::string> args;
    StartAction action;
    std::string unknown;
  };
  const std::vector<Case> cases = {
      {{}, StartAction::run, ""},
      {{"--dry-run"}, StartAction::preview, ""},
      {{"-n"}, StartAction::preview, ""},
      {{"-n", "--dry-run"}, StartAction::preview, ""},
      {{"--help"}, StartAction::help, ""},
      {{"--dry-run", "--help"}, StartAction::help, ""},
      {{"--version"}, StartAction::version, ""},
      {{"--version", "--help"}, StartAction::help, ""},
      {{"--bogus"}, StartAction::unknown, "--bogus"},
      {{"--help", "x", "y"}, StartAction::unknown, "x"},
      {{"-N"}, StartAction::unknown, "-N"},
      {{"--dry-run=yes"}, StartAction::unknown, "--dry-run=yes"},
      {{""}, StartAction::unknown, ""},
  };
  for (const Case& c : cases) {
    const StartOptions options = parseStartOptions(c.args);
    // The first case has no arguments, so args[0] may be read only after the empty check.
    EXPECT_EQ(options.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
    EXPECT_EQ(options.unknownArgument, c.unknown);
  }
}

TEST(StartOptions, TheErrorLineNamesTheArgumentOnOneLine) {
  EXPECT_EQ(unknownArgumentText("--bogus"), "tunevane: unknown argument '--bogus'; see 'tunevane --help'");
  // The line feed is expected back as a backslash and an n, the escape character not at all.
  const std::string hostile = unknownArgumentText("a\nb\x1b[2J");
  EXPECT_EQ(hostile.find_first_of("\n\x1b"), std::string::npos) << hostile;
  EXPECT_NE(hostile.find("a\\nb"), std::string::npos) << hostile;
}

}  // namespace
}  // namespace tunevane
