/*
 * Tests one set of white space characters through its three uses: trimming both ends, asking about
 * a single code point, and splitting text into pieces.
 */
#include "core/unicode_space.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tunevane {
namespace {

TEST(UnicodeSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
  struct Case {
    const char* in;
    const char* out;
  };
  // White space inside the text stays. Some literals are split after an escape because a hex
  // escape takes in every hex digit that follows, such as the "a" of "a b".
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  Deep House  ", "Deep House"},
      {"\xC2\xA0" "a b" "\xE3\x80\x80", "a b"},             // U+00A0 ... U+3000
      {"\xC2\x85" "x" "\xE2\x80\xA8\xE2\x80\xA9", "x"},     // U+0085, U+2028, U+2029
      {"\xE2\x80\x80\xE2\x80\x8A" "x" "\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80", "x"},
      {"\xE2\x80\x8B" "x" "\xE2\x80\x8B", "\xE2\x80\x8B" "x" "\xE2\x80\x8B"},  // U+200B is not
      {" \xFF x \xFF ", "\xFF x \xFF"},                     // invalid bytes stop trimming
      {" Beyonc\xC3\xA9 ", "Beyonc\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimUnicodeSpace(c.in), c.out) << c.in;
}

TEST(UnicodeSpace, KnowsTheSet) {
  for (char32_t c : {0x09u, 0x0Du, 0x20u, 0x85u, 0xA0u, 0x1680u, 0x2000u, 0x200Au, 0x2028u,
                     0x2029u, 0x202Fu, 0x205Fu, 0x3000u}) {
    EXPECT_TRUE(isUnicodeSpace(c)) << static_cast<unsigned>(c);
  }
  // Includes the neighbours of the ranges: 0x08 and 0x0E lie just outside 0x09 to 0x0D, and 0x200B
  // follows 0x200A.
  for (char32_t c : {0x08u, 0x0Eu, 0x1Fu, 0x200Bu, 0x180Eu, 0xFEFFu, 0x41u}) {
    EXPECT_FALSE(isUnicodeSpace(c)) << static_cast<unsigned>(c);
  }
}

TEST(UnicodeSpace, SplitsAtRunsOfWhiteSpace) {
  using Pieces = std::vector<std::string_view>;
  // Text without any piece gives an empty list, not a list with one empty piece.
  EXPECT_EQ(splitAtUnicodeSpace(""), Pieces{});
  EXPECT_EQ(splitAtUnicodeSpace(" \t\r\n"), Pieces{});
  // A run counts as one separator, so the double tab adds no empty piece, nor do the blanks at
  // either end.
  EXPECT_EQ(splitAtUnicodeSpace("  Path    REG_SZ  C:\\Program Files\t\tx "),
            (Pieces{"Path", "REG_SZ", "C:\\Program", "Files", "x"}));
  // U+3000 separates; invalid bytes and U+200B belong to their piece.
  EXPECT_EQ(splitAtUnicodeSpace("a\xE3\x80\x80\xFF\xE2\x80\x8B b"),
            (Pieces{"a", "\xFF\xE2\x80\x8B", "b"}));
}

}  // namespace
}  // namespace tunevane
