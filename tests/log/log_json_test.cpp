/*
 * Checks reencode, which reads one JSON text and gives back either the same value in compact form
 * with sorted object keys, or an error with a message. One table pairs accepted texts with their
 * exact output, another lists texts that must be refused, and the last test covers nesting depth.
 */
#include "log/log_json.h"

#include <gtest/gtest.h>

#include <string>

namespace tunevane::logjson {
namespace {

TEST(LogJson, RewritesValidValuesCompactAndSorted) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"keys b then a", R"({"b":1,"a":2})", R"({"a":2,"b":1})"},
      {"white space everywhere, nested objects sorted",
       " {\n\t\"b\" : [ 1 , { \"d\" : null , \"c\" : true } ] ,\r\n \"a\" : \"x\" } ",
       R"({"a":"x","b":[1,{"c":true,"d":null}]})"},
      {"keys in byte order", "{\"b\":1,\"B\":2,\"\xc3\xa9\":3,\"a\":4,\"aa\":5}",
       "{\"B\":2,\"a\":4,\"aa\":5,\"b\":1,\"\xc3\xa9\":3}"},
      {"keys compared after unescaping", R"({"\u0062":1,"a":2})", R"({"a":2,"b":1})"},
      {"number digits unchanged", "[1.0, 1e5, 12345678901234567890123, -0, 2.50E-03, 0.1e+2]",
       "[1.0,1e5,12345678901234567890123,-0,2.50E-03,0.1e+2]"},
      {"array order kept", "[3,1,2]", "[3,1,2]"},
      {"scalars", "true", "true"},
      {"null", " null ", "null"},
      {"zero", "0", "0"},
      {"empty containers", R"({"a":{},"b":[]})", R"({"a":{},"b":[]})"},
      {"escapes decoded then written again", R"("a\/b\u0041\u00e9\ud83c\udfb5\"\\\n")",
       "\"a/bA\xc3\xa9\xf0\x9f\x8e\xb5\\\"\\\\\\n\""},
      {"log escapes: controls, separators; HTML characters stay",
       R"("\u0001\u001f\u2028\u2029<>&\u003c")", R"("\u0001\u001f\u2028\u2029<>&<")"},
      {"raw non-ASCII and separators", "\"\xc3\xa9\xe2\x80\xa8\"", "\"\xc3\xa9\\u2028\""},
      {"lone surrogates become U+FFFD", R"(["\ud800","\udc00x","\ud800\u0041"])",
       "[\"\xef\xbf\xbd\",\"\xef\xbf\xbdx\",\"\xef\xbf\xbd"
       "A\"]"},
      {"bad UTF-8 inside a string", "\"a\xff\"", "\"a\xef\xbf\xbd\""},
      {"bad UTF-8 inside a key", "{\"\xc3\":1}", "{\"\xef\xbf\xbd\":1}"},
      {"numbers beyond a double's range", "[1e400,-1e400]", "[1e400,-1e400]"},
  };
  for (const Case& c : cases) {
    Result<std::string> out = reencode(c.input);
    // Ends the test on a refusal, since the next check reads a value that must be there.
    ASSERT_TRUE(out.has_value()) << c.what << ": " << out.error().message();
    EXPECT_EQ(*out, c.expected) << c.what;
  }
}

TEST(LogJson, RefusesInvalidJsonWithAReason) {
  // The explicit length in the last entry keeps its NUL; without it the text would be {}, which is
  // valid.
  const std::string invalid[] = {
      "",      "   ",   "{",    "[1,]",    R"({"a"1})", R"({"a":1,})", R"({a:1})",    "01",
      "1.",    "-",     "+1",   ".5",      "1e",        "1e+",         "tru",         "nul",
      "True",  "NaN",   "'a'",  R"("abc)", "\"a\tb\"",  R"("\x")",     R"("\u12g4")", "[1] 2",
      "{} {}", "[1 2]", "\"\\", "[",       "]",         "\x01",
      // What another reader may take, which is not JSON: a byte order mark, a NUL after
      // the value.
      "\xef\xbb\xbf{}", std::string("{}\0", 3),
  };
  for (const std::string& text : invalid) {
    Result<std::string> out = reencode(text);
    ASSERT_FALSE(out.has_value()) << "accepted: " << text;
    EXPECT_FALSE(out.error().message().empty()) << text;
  }
  // Offsets count bytes from 0: in [1,] the closing bracket stands where a value is due, at byte
  // 3.
  EXPECT_EQ(reencode("").error().message(), "unexpected end of text at byte 0");
  EXPECT_EQ(reencode("[1,]").error().message(), "expected a value at byte 3");
}

TEST(LogJson, DeepNestingIsRefusedNotFatal) {
  std::string deep;
  // Each round opens an array and an object, 200000 levels in all, and closes none, so the depth
  // must be reported before the missing end is.
  for (int i = 0; i < 100000; ++i) deep += "[{\"a\":";
  EXPECT_EQ(reencode(deep).error().message(), "nesting deeper than 1000");
  // Exactly 1000 levels still pass; the limit refuses only what goes deeper.
  std::string fine = std::string(1000, '[') + std::string(1000, ']');
  ASSERT_TRUE(reencode(fine).has_value());
  EXPECT_EQ(*reencode(fine), fine);
}

}  // namespace
}  // namespace tunevane::logjson
