#include "core/json_decode.h"

#include <gtest/gtest.h>

#include <string>

namespace tunevane {
namespace {

// The kept document is what the whole one is with the other members taken out, whatever
// those hold; a repeated member keeps its last value, as the whole reader does.
TEST(ParseJsonKeeping, LeavesOutOtherMembersWithAllTheyHold) {
  struct Case {
    const char* text;
    const char* kept;  // the result, dumped
  };
  const Case cases[] = {
      {R"({"a": 1, "b": 2})", R"({"a":1})"},
      {R"({"b": {"a": 1, "c": [{"a": 2}]}, "a": [{"a": {"b": 3}}, {"b": [1, {"a": 4}]}]})",
       R"({"a":[{"a":{}},{}]})"},
      {R"([{"a": "x", "z": null}, 5, null, [{"b": 1}]])", R"([{"a":"x"},5,null,[{}]])"},
      {R"({"a": 1, "a": {"b": 2, "a": [3]}})", R"({"a":{"a":[3]}})"},
      {R"({"b": [[[{}]]], "a": true, "c": "\u00e9"})", R"({"a":true})"},
      {R"("text")", R"("text")"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Result<nlohmann::json> kept = parseJsonKeeping(c.text, {"a"});
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->dump(), c.kept);
  }
}

// What is not JSON fails in the words of the whole reader, also where the fault lies
// inside a member that would have been left out.
TEST(ParseJsonKeeping, FailsAsTheWholeReaderDoes) {
  const char* const texts[] = {"", R"({"b": [1, 2)", R"({"b": {"x" 1}, "a": 1})",
                               R"({"a": 1} trailing)", R"({"b": 1e999})", "[1,]"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    Result<nlohmann::json> whole = parseJson(text);
    Result<nlohmann::json> kept = parseJsonKeeping(text, {"a"});
    ASSERT_FALSE(whole);
    ASSERT_FALSE(kept);
    EXPECT_EQ(kept.error().message(), whole.error().message());
  }
}

}  // namespace
}  // namespace tunevane
