// Reading what console programs such as reg and where write into a pipe: bytes in the
// console's code page, not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/tool_platform.h"
#include "platform/windows_support.h"

namespace tunevane::platform {
namespace {

// Bytes as captured from such programs, and what they mean.
TEST(CodePageText, CapturedBytesAreReadInTheirCodePage) {
  struct Case {
    UINT codePage;
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {850, "C:\\Users\\J\x81rgen\\bin", "C:\\Users\\Jürgen\\bin"},          // OEM, Western Europe
      {437, "C:\\Users\\Fran\x87ois", "C:\\Users\\François"},              // OEM, United States
      {866, "C:\\Users\\\x88\xa2\xa0\xad", "C:\\Users\\Иван"},              // OEM, Cyrillic
      {1252, "Reggaet\xf3n", "Reggaetón"},                                   // ANSI, Western Europe
      {CP_UTF8, "C:\\Users\\Jürgen", "C:\\Users\\Jürgen"},                   // after chcp 65001
      {850, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(win32::fromCodePage(c.bytes, c.codePage), c.text);
  }
}

// What a child writes in our console's code page comes back as the text it meant.
TEST(CodePageText, ConsoleProgramTextUsesTheConsolesCodePage) {
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetOEMCP();
  const std::wstring meant = L"C:\\Users\\J\u00fcrgen";
  const int n = WideCharToMultiByte(codePage, 0, meant.data(), static_cast<int>(meant.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(codePage, 0, meant.data(), static_cast<int>(meant.size()), bytes.data(), n,
                      nullptr, nullptr);
  EXPECT_EQ(consoleProgramText(bytes), "C:\\Users\\Jürgen") << "code page " << codePage;
}

}  // namespace
}  // namespace tunevane::platform
