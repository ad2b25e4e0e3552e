#include "core/ascii.h"

#include <gtest/gtest.h>

namespace tunevane {
namespace {

// Protocol texts compare the same in every locale: only ASCII letters fold.
TEST(Ascii, FoldsAndTrimsOnlyAsciiCharacters) {
  EXPECT_EQ(asciiLower("Content-LENGTH: 12"), "content-length: 12");
  EXPECT_EQ(asciiLower("\xc3\x89T\xc3\x89"), "\xc3\x89t\xc3\x89");  // É stays
  EXPECT_TRUE(equalsIgnoringAsciiCase("Transfer-Encoding", "transfer-encoding"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("\xc3\x89", "\xc3\xa9"));
  EXPECT_FALSE(equalsIgnoringAsciiCase("chunked", "chunked "));
  EXPECT_EQ(trimAsciiBlanks(" \t value with  inner \r\n"), "value with  inner");
  EXPECT_EQ(trimAsciiBlanks(" \t\r\n\v\f"), "");
  EXPECT_EQ(trimAsciiBlanks("\xc2\xa0x\xc2\xa0"), "\xc2\xa0x\xc2\xa0");  // no-break space stays
}

}  // namespace
}  // namespace tunevane
