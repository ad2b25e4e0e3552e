#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace tunevane::platform {
namespace {

TEST(CommandLineTest, QuotesOnlyWhatTheRuntimeWouldSplitOrEat) {
  struct Case {
    std::string arg;
    std::string quoted;
  };
  const Case cases[] = {
      {"a", "a"},
      {"b c", "\"b c\""},
      {"\"d\"", "\"\\\"d\\\"\""},
      {"'e'", "'e'"},
      {"f\\g", "f\\g"},                       // lone backslashes stay as they are
      {"\\\\\"h", "\"\\\\\\\\\\\"h\""},       // \\"h: two backslashes before a quote double
      {"i\\", "i\\"},                         // bare: a trailing backslash is harmless
      {"j k\\", "\"j k\\\\\""},               // quoted: it would escape the closing quote
      {"l m\\\\", "\"l m\\\\\\\\\""},
      {"", "\"\""},
      {"tab\there", "\"tab\there\""},
      {"new\nline", "\"new\nline\""},
      {"v\vt", "\"v\vt\""},
      {"-x", "-x"},
      {"東京", "東京"},
      {"Beyoncé live", "\"Beyoncé live\""},
      {"a\\b c\\\"d", "\"a\\b c\\\\\\\"d\""},  // backslash run only doubled before the quote
  };
  for (const Case& c : cases) EXPECT_EQ(quoteWindowsArgument(c.arg), c.quoted) << c.arg;
}

TEST(CommandLineTest, ProgramIsOnlyWrappedWhenItHoldsABlank) {
  EXPECT_EQ(windowsCommandLine("C:\\tools\\yt-dlp.exe", {"--version"}),
            "C:\\tools\\yt-dlp.exe --version");
  EXPECT_EQ(windowsCommandLine("C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe", {"-version"}),
            "\"C:\\Program Files\\ffmpeg\\bin\\ffmpeg.exe\" -version");
  EXPECT_EQ(windowsCommandLine("C:\\Windows\\system32\\cmd.exe", {"/c", "where yt-dlp"}),
            "C:\\Windows\\system32\\cmd.exe /c \"where yt-dlp\"");
  EXPECT_EQ(windowsCommandLine("p", {"", "x y", ""}), "p \"\" \"x y\" \"\"");
  EXPECT_EQ(windowsCommandLine("p", {}), "p");
}

}  // namespace
}  // namespace tunevane::platform
