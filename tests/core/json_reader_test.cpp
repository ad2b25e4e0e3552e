#include "core/json_reader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "core/json_decode.h"

namespace tunevane {
namespace {

using Kind = JsonReader::Kind;

bool readsWhole(std::string_view text) {
  JsonReader in(text);
  return in.skipValue() && in.finish();
}

// The reader and nlohmann's accept the same texts: the edges of the grammar, of UTF-8 and
// of a double, where a decoder built on one would otherwise take what the other refuses.
TEST(JsonReader, AcceptsWhatTheWholeDocumentReaderAccepts) {
  const std::string texts[] = {
      "null", " true ", "false", "0", "-0", "-0.0e+0", "1E5", "12.5e-3", "[]", "{}",
      "\xEF\xBB\xBF{}", R"({"a": [1, {"b": null}], "c": "\u00e9\ud83d\ude00"})",
      "1e308", "1.7976931348623157e308", "-1e-400", "0.000e999", "123456789012345678901234",
      "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xED\x9F\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF\"",
      R"("\"\\\/\b\f\n\r\t\u0000")", std::string("[1] \0 x", 7),
      // refused:
      "", " ", "nul", "truex", "01", "-", "1.", ".5", "+1", "1e", "1e+", "0x1", "1e309",
      "-1e309", "2e308", "1797693134862315708145274537e281", "[1,]", "[1 2]", "{\"a\" 1}",
      "{\"a\":1,}", "{,}", "{1:2}", "[", "{\"a\":", "[] []", "\"a", "\"\t\"", "\"\\x\"",
      R"("\u12")", R"("\ud800")", R"("\udc00")", R"("\ud800\u0041")", R"("\ud800x")",
      "\"\xC0\x80\"", "\"\xED\xA0\x80\"", "\"\xF4\x90\x80\x80\"", "\"\xE2\x82\"", "\"\x80\"",
      "\xEF\xBB{}", "{} \x01", "// c\n1", "NaN", std::string("\"a\0b\"", 5),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(readsWhole(text), nlohmann::json::accept(text));
  }
  // Nesting is walked without recursion.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_TRUE(readsWhole(deep));
  EXPECT_FALSE(readsWhole(deep.substr(0, deep.size() - 1)));
}

// Strings read as nlohmann reads them, escapes and surrogate pairs decoded to UTF-8; the
// walk goes member by member, and a failed text reads no further.
TEST(JsonReader, ReadsStringsNumbersAndMembersInOrder) {
  const std::string text =
      R"({"n\u0061me": "A\u00e9\ud83d\ude00\"\\\/\b\f\n\r\t\u0000z", "skip": {"x": [1, "]"]},)"
      R"( "list": [null, -12.5e3, "\u20ac"], "last": 7})";
  const nlohmann::json whole = nlohmann::json::parse(text);
  JsonReader in(text);
  std::string_view key;
  std::string value;
  std::string_view number;
  ASSERT_TRUE(in.enterObject());

  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "name");
  EXPECT_EQ(in.peek(), Kind::string);
  ASSERT_TRUE(in.readString(value));
  EXPECT_EQ(value, whole["name"].get<std::string>());

  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "skip");
  EXPECT_EQ(in.peek(), Kind::object);
  ASSERT_TRUE(in.skipValue());

  ASSERT_TRUE(in.nextMember(key));
  EXPECT_EQ(key, "list");
  ASSERT_TRUE(in.enterArray());
  ASSERT_TRUE(in.nextElement());
  EXPECT_TRUE(in.readNull());
  ASSERT_TRUE(in.nextElement());
  ASSERT_TRUE(in.readNumber(number));
  EXPECT_EQ(number, "-12.5e3");
  ASSERT_TRUE(in.nextElement());
  EXPECT_FALSE(in.readNull()) << "a string is not null";
  EXPECT_TRUE(in.failed());
  EXPECT_EQ(in.peek(), Kind::invalid);
  EXPECT_FALSE(in.nextElement());
  EXPECT_FALSE(in.finish());
  EXPECT_NE(in.error().find("at byte"), std::string::npos) << in.error();
}

// What the reader refuses is reported in the whole document reader's words.
TEST(JsonReader, FailuresAreReportedInTheWholeReadersWords) {
  for (const char* text : {"", R"({"b": [1, 2)", R"({"a": 1} trailing)", R"({"b": 1e999})"}) {
    SCOPED_TRACE(text);
    JsonReader in(text);
    EXPECT_FALSE(in.skipValue() && in.finish());
    EXPECT_EQ(invalidJsonText(text, in).message(), parseJson(text).error().message());
  }
}

}  // namespace
}  // namespace tunevane
