/*
 * Checks the ways text is made fit for a log line. appendTextValue leaves simple values bare and
 * quotes the rest, appendJsonString always quotes, and appendMessage and oneLine escape control
 * characters without adding quotes. Each form is driven by a table of input bytes and exact
 * output. The last two tests look at isPrintable, the classification of single code points, and at
 * the Unicode version its table reports.
 */
#include "log/log_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tunevane::logtext {
namespace {

// Shared by the text value and JSON string tables. The fields are std::string so that an input can
// hold NUL bytes, given with an explicit length.
struct Case {
  const char* what;
  std::string input;
  std::string expected;
};

// The function under test appends, so starting from an empty string makes the result exactly what
// it wrote.
std::string textValue(std::string_view input) {
  std::string out;
  appendTextValue(out, input);
  return out;
}

std::string jsonString(std::string_view input) {
  std::string out;
  appendJsonString(out, input);
  return out;
}

// A value stays bare while it is all visible ASCII without a space, a double quote or a backslash.
// Anything else puts the whole value in quotes, even where no character is escaped: the accented
// letter of caf\xc3\xa9 is written unchanged, but between quotes.
TEST(LogTextValue, BareQuotedAndEscapedForms) {
  const Case cases[] = {
      {"visible ASCII stays bare", "abc-123", "abc-123"},
      {"punctuation stays bare", "a=b,c;{d}[e]~'f'", "a=b,c;{d}[e]~'f'"},
      {"empty writes nothing", "", ""},
      {"space forces quotes", "a b", "\"a b\""},
      {"lone space", " ", "\" \""},
      {"double quote escaped", "say \"hi\"", "\"say \\\"hi\\\"\""},
      {"Windows path doubles backslashes", "C:\\Music\\House\\a.mp3",
       "\"C:\\\\Music\\\\House\\\\a.mp3\""},
      {"line break", "one\ntwo", "\"one\\ntwo\""},
      {"named control escapes", "\a\b\f\n\r\t\v", "\"\\a\\b\\f\\n\\r\\t\\v\""},
      {"other controls and DEL as \\x", std::string("\x00\x01\x1b\x1f\x7f", 5),
       "\"\\x00\\x01\\x1b\\x1f\\x7f\""},
      {"non-ASCII letters unchanged but quoted", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"other scripts unchanged", "\xe6\x97\xa5\xe6\x9c\xac", "\"\xe6\x97\xa5\xe6\x9c\xac\""},
      {"marks in the message", "\xe2\x9c\x94 \xe2\x9c\x93", "\"\xe2\x9c\x94 \xe2\x9c\x93\""},
      {"no-break space",
       "a\xc2\xa0"
       "b",
       "\"a\\u00a0b\""},
      {"C1 control", "\xc2\x85", "\"\\u0085\""},
      {"soft hyphen is a format character", "\xc2\xad", "\"\\u00ad\""},
      {"ideographic space", "\xe3\x80\x80", "\"\\u3000\""},
      {"zero-width space", "\xe2\x80\x8b", "\"\\u200b\""},
      {"line and paragraph separators", "\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"byte order mark", "\xef\xbb\xbf", "\"\\ufeff\""},
      {"private use", "\xee\x80\x80", "\"\\ue000\""},
      {"emoji above U+FFFF stays", "\xf0\x9f\x8e\xb5", "\"\xf0\x9f\x8e\xb5\""},
      {"tag character above U+FFFF", "\xf3\xa0\x80\x81", "\"\\U000e0001\""},
      {"private use plane", "\xf3\xb0\x80\x80", "\"\\U000f0000\""},
      {"invalid byte becomes U+FFFD",
       "a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\""},
      {"truncated sequence: one per byte", "\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"overlong form", "\xc0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
      {"encoded surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"above U+10FFFF", "\xf4\x90\x80\x80",
       "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
      {"U+FFFD itself stays", "\xef\xbf\xbd", "\"\xef\xbf\xbd\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(textValue(c.input), c.expected) << c.what;
  }
}

// Messages print as they are, line breaks included, but no control character from a
// track name or an ID reaches the terminal raw; oneLine also keeps the line whole.
TEST(LogTextMessage, ControlCharactersEscapedLineFeedsKeptUnlessOneLine) {
  struct MessageCase {
    const char* what;
    std::string input;
    std::string message;
    std::string line;
  };
  // Quotes and backslashes pass through as they are, unlike in a text value, and so does the
  // no-break space. Of these rows, just the one with the line feed differs between the two forms.
  const MessageCase cases[] = {
      {"plain text and marks unchanged", "\xe2\x9c\x94 downloaded \"a\\b\"",
       "\xe2\x9c\x94 downloaded \"a\\b\"", "\xe2\x9c\x94 downloaded \"a\\b\""},
      {"line feed", "one\ntwo", "one\ntwo", "one\\ntwo"},
      {"terminal sequences", "a\x1b]0;t\a\x1b[31mb", "a\\x1b]0;t\\a\\x1b[31mb",
       "a\\x1b]0;t\\a\\x1b[31mb"},
      {"carriage return, tab, backspace, DEL", "a\r\t\b\x7f", "a\\r\\t\\b\\x7f", "a\\r\\t\\b\\x7f"},
      {"C1 introducer", "a\xc2\x9b" "2J", "a\\u009b2J", "a\\u009b2J"},
      {"no-break space is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
      {"invalid UTF-8 repaired", "a\xff", "a\xef\xbf\xbd", "a\xef\xbf\xbd"},
  };
  for (const MessageCase& c : cases) {
    std::string message;
    appendMessage(message, c.input);
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(oneLine(c.input), c.line) << c.what;
  }
}

TEST(LogTextValue, JsonStringEscapes) {
  const Case cases[] = {
      {"plain", "abc", "\"abc\""},
      {"empty", "", "\"\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"named controls", "\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
      {"other controls as \\u00xx", std::string("\x00\x01\x0b\x1f", 4),
       "\"\\u0000\\u0001\\u000b\\u001f\""},
      {"DEL unchanged", "\x7f", "\"\x7f\""},
      {"HTML characters unchanged", "<a>&</a>", "\"<a>&</a>\""},
      {"non-ASCII unchanged", "caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xc2\xa0",
       "\"caf\xc3\xa9 \xf0\x9f\x8e\xb5 \xc2\xa0\""},
      {"line and paragraph separators", "\xe2\x80\xa8x\xe2\x80\xa9", "\"\\u2028x\\u2029\""},
      {"neighbours of the separators", "\xe2\x80\xa7\xe2\x80\xaa", "\"\xe2\x80\xa7\xe2\x80\xaa\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(jsonString(c.input), c.expected) << c.what;
  }
}

TEST(LogTextValue, PrintableClassification) {
  // The ASCII space is the one space that counts as printable here; the no-break space and U+2000
  // below do not.
  EXPECT_TRUE(isPrintable(U' '));
  EXPECT_TRUE(isPrintable(U'~'));
  EXPECT_TRUE(isPrintable(U'\u00e9'));
  EXPECT_TRUE(isPrintable(U'\u2714'));
  EXPECT_TRUE(isPrintable(U'\U0001F3B5'));
  EXPECT_TRUE(isPrintable(U'\U00020000'));  // CJK extension B
  EXPECT_FALSE(isPrintable(U'\x1f'));
  EXPECT_FALSE(isPrintable(U'\x7f'));
  EXPECT_FALSE(isPrintable(U'\u00a0'));
  EXPECT_FALSE(isPrintable(U'\u2000'));
  EXPECT_FALSE(isPrintable(U'\u200e'));
  EXPECT_FALSE(isPrintable(char32_t{0x0378}));  // unassigned
  EXPECT_FALSE(isPrintable(char32_t{0x10FFFD}));
  // One past the last Unicode code point, so the function has to answer for values that are no
  // character at all. No character literal can spell it, hence the number.
  EXPECT_FALSE(isPrintable(char32_t{0x110000}));
}

// The table comes from one Unicode version, and says which: characters that version added
// are shown as they are, later ones are escaped as unassigned.
TEST(LogTextValue, PrintableTableMatchesItsUnicodeVersion) {
  // A table built from another Unicode version fails here first, and the rows below that name 14.0
  // or 15.0 have to be looked at with it.
  EXPECT_EQ(printableUnicodeVersion(), "14.0.0");
  struct Case {
    char32_t codePoint;
    bool printable;
    const char* why;
  };
  // The first six rows fix the version from both sides: a 13.0 table would turn the three 14.0
  // rows false, and a 15.0 table would turn the three 15.0 rows true.
  const Case cases[] = {
      {0x0870, true, "Arabic letter alef with attached fatha, new in 14.0"},
      {0x20C0, true, "som sign, new in 14.0"},
      {0x1FAE0, true, "melting face, new in 14.0"},
      {0x0CF3, false, "Kannada combining anusvara above right, new in 15.0"},
      {0x1F6DC, false, "wireless symbol, new in 15.0"},
      {0x31350, false, "CJK extension H, new in 15.0"},
      {0x00AD, false, "soft hyphen, a format character since 4.0 (a dash before)"},
      {0x180E, false, "Mongolian vowel separator, a format character since 6.3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isPrintable(c.codePoint), c.printable) << c.why;
  }
}

}  // namespace
}  // namespace tunevane::logtext
