/*
 * Checks the search side of yt-dlp: the query and arguments built for a track name, and the
 * decoding of the JSON that comes back. No process is started; the decoder gets literal text. A
 * table covers the strict rules, where a wrong kind of "entries", "url" or "title" fails with a
 * message naming the place, and a separate test covers the fields that are merely left unset.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "services/youtube/ytdlp.h"

namespace tunevane::tools {
namespace {

// An empty error marks a row that must decode, and only then is urls compared.
struct SearchCase {
  const char* title;
  std::string json;
  std::vector<std::string> urls;  // of the entries, when it decodes
  std::string error;              // start of the error, when it does not
};

// GoogleTest finds this overload by argument-dependent lookup and prints the title instead of the
// raw bytes of the struct.
void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.title; }

class SearchDecoding : public ::testing::TestWithParam<SearchCase> {};

// What the choice among the results weighs is read leniently: a value of another kind is
// left unset, and the entry is still read.
TEST(SearchDecoding, KeepsLengthChannelAndViewsLeniently) {
  Result<YTSearchResponse> decoded = decodeYTSearchResponse(
      R"({"entries":[{"url":"a","title":"A","duration":213.0,"channel":"C","uploader":"U",)"
      R"("view_count":1234},{"url":"b","duration":"3:33","channel":7,"uploader":"U",)"
      R"("view_count":null},{"url":"c","duration":null,"channel":null,"view_count":"9"},)"
      R"({"url":"d","duration":-1,"view_count":-3}]})");
  ASSERT_TRUE(decoded) << decoded.error().message();
  ASSERT_EQ(decoded->Entries.size(), 4u);
  const YTSearchEntry& first = decoded->Entries[0];
  EXPECT_EQ(first.Duration, 213.0);
  EXPECT_EQ(first.Channel, "C");
  EXPECT_EQ(first.ViewCount, 1234);
  EXPECT_EQ(decoded->Entries[1].Url, "b");
  // "3:33" is a string, so it is left unset and not parsed into 213 seconds.
  EXPECT_EQ(decoded->Entries[1].Duration, std::nullopt);
  EXPECT_EQ(decoded->Entries[1].Channel, "U");  // the uploader where no channel is named
  EXPECT_EQ(decoded->Entries[1].ViewCount, std::nullopt);
  // Entry c has nulls and a string count, entry d negative numbers; both end up unset, so a
  // negative length or count never reaches the choice.
  for (std::size_t i = 2; i < 4; ++i) {
    EXPECT_EQ(decoded->Entries[i].Duration, std::nullopt);
    EXPECT_EQ(decoded->Entries[i].Channel, "");
    EXPECT_EQ(decoded->Entries[i].ViewCount, std::nullopt);
  }
}

TEST(TrackSearch, AsksForTheFirstResultsOfTheUnchangedName) {
  // The colon and slash within the name stay as they are; only the prefix asking for eight results
  // is added.
  EXPECT_EQ(trackSearchQuery("AC/DC: Back in Black?"), "ytsearch8:AC/DC: Back in Black?");
  EXPECT_EQ(trackSearchArguments("ytsearch8:-x"),
            (std::vector<std::string>{"-J", "--flat-playlist", "--", "ytsearch8:-x"}));
}

TEST_P(SearchDecoding, StrictAboutKindsLenientAboutMissingKeys) {
  const SearchCase& c = GetParam();
  Result<YTSearchResponse> decoded = decodeYTSearchResponse(c.json);
  if (!c.error.empty()) {
    ASSERT_FALSE(decoded);
    // Only the beginning is compared, so the parser's own details may follow "invalid JSON".
    EXPECT_THAT(decoded.error().message(), ::testing::StartsWith(c.error));
    return;
  }
  ASSERT_TRUE(decoded) << decoded.error().message();
  std::vector<std::string> urls;
  // One URL is taken per entry, empty ones included, so the comparison also checks count and
  // order.
  for (const YTSearchEntry& entry : decoded->Entries) urls.push_back(entry.Url);
  EXPECT_EQ(urls, c.urls);
}

// Entry numbers in the messages count from 1: the bad "url" in the second entry is reported as
// entry 2. Titles become test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchDecoding,
    ::testing::Values(
        SearchCase{"Entries",
                   R"({"_type":"playlist","entries":[{"url":"u1","title":"t","duration":3},)"
                   R"({"url":"u2"}],"extra":{"x":1}})",
                   {"u1", "u2"}, ""},
        SearchCase{"MissingEntries", R"({"title":"ytsearch:x"})", {}, ""},
        SearchCase{"NullEntries", R"({"entries":null})", {}, ""},
        SearchCase{"MissingAndNullTexts", R"({"entries":[{"title":null},{"url":null},null]})",
                   {"", "", ""}, ""},
        SearchCase{"NotJson", "ERROR: [youtube] something", {}, "invalid JSON"},
        SearchCase{"Empty", "", {}, "invalid JSON"},
        SearchCase{"TopLevelArray", R"([{"url":"u"}])", {}, "yt-dlp search result is an array"},
        SearchCase{"EntriesObject", R"({"entries":{"url":"u"}})", {},
                   "yt-dlp search result \"entries\" holds an object"},
        SearchCase{"EntryString", R"({"entries":["u"]})", {},
                   "yt-dlp search entry 1 is a string"},
        SearchCase{"UrlNumber", R"({"entries":[{"url":"a"},{"url":7}]})", {},
                   "yt-dlp search entry 2 \"url\" holds a number"},
        SearchCase{"TitleArray", R"({"entries":[{"url":"a","title":[]}]})", {},
                   "yt-dlp search entry 1 \"title\" holds an array"}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return info.param.title; });

}  // namespace
}  // namespace tunevane::tools
