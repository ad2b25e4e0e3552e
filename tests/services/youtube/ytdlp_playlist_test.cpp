/*
 * Checks how a playlist's JSON is decoded and how yt-dlp is called for a playlist's title and
 * listing. The decoding tests pass literal JSON straight to the decoder. The call tests first give
 * a stub its answers under "title" and "listing", then run the two calls through it and compare
 * the results, the errors and the recorded arguments.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/process.h"
#include "services/youtube/ytdlp.h"
#include "support/ytdlp_stub.h"

namespace tunevane::tools {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using testing::YtDlpStub;

TEST(YouTubePlaylistDecoding, LenientAboutAbsenceStrictAboutKinds) {
  struct Case {
    const char* json;
    int entries;  // -1: fails
  };
  // A missing key and a null are treated alike, while a value of the wrong kind fails the whole
  // decoding, even deep inside one entry. A null entry still counts, which gives 3 in the fourth
  // row, and the numeric "id" there does no harm.
  const Case cases[] = {
      {"null", 0},
      {"{}", 0},
      {R"({"title": null, "entries": null})", 0},
      {R"({"entries": [null, {}, {"title": null, "url": null, "id": 3}]})", 3},
      {R"({"title": "T", "_type": "playlist", "entries": [{"title": "a", "url": "u"}]})", 1},
      {"", -1},
      {"not json", -1},
      {"[]", -1},
      {R"({"title": 1})", -1},
      {R"({"entries": {}})", -1},
      {R"({"entries": ["u"]})", -1},
      {R"({"entries": [{"url": 5}]})", -1},
      {R"({"entries": [{"title": ["t"]}]})", -1},
      {R"({"entries": [{"title": "a"})", -1},  // cut off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    Result<YouTubePlaylistResp> decoded = decodeYouTubePlaylistResp(c.json);
    if (c.entries < 0) {
      EXPECT_FALSE(decoded);
      // A failed result has no value, so the size check below must not be reached.
      continue;
    }
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_THAT(decoded->Entries, SizeIs(c.entries));
  }
  Result<YouTubePlaylistResp> decoded = decodeYouTubePlaylistResp(
      R"({"title": "List", "entries": [{"title": "a", "url": "u1"}, {"url": "u2"}]})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Title, "List");
  EXPECT_EQ(decoded->Entries[0].Title, "a");
  EXPECT_EQ(decoded->Entries[0].URL, "u1");
  EXPECT_EQ(decoded->Entries[1].Title, "");
  EXPECT_EQ(decoded->Entries[1].URL, "u2");
}

// The length is only for the lists: seconds as milliseconds, anything odd unknown.
TEST(YouTubePlaylistDecoding, DurationIsReadLeniently) {
  Result<YouTubePlaylistResp> decoded = decodeYouTubePlaylistResp(
      R"({"entries": [{"duration": 213.4}, {"duration": 61}, {"duration": null}, {},
                      {"duration": "61"}, {"duration": -3}]})");
  ASSERT_TRUE(decoded) << decoded.error().message();
  ASSERT_THAT(decoded->Entries, SizeIs(6));
  // 213.4 seconds become 213400 ms. The null, the missing key, the string "61" and the negative
  // length all give -1, and none of them fails the decoding as a wrong "url" would.
  const std::int64_t expected[] = {213400, 61000, -1, -1, -1, -1};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(decoded->Entries[i].DurationMs, expected[i]) << i;
}

TEST(YtDlpPlaylistCalls, TitleIsTrimmedAndTheReferenceFollowsTheOptionsEnd) {
  YtDlpStub stub;
  // The trailing bytes are U+3000, the ideographic space, so trimming has to go beyond ASCII
  // whitespace.
  stub.answer("title", "\r\n  Deep House / Vol 2 \xE3\x80\x80\n");
  stub.answer("listing", "{\"entries\": []}\n");

  // The reference starts with a dash, so without the "--" before it yt-dlp would read it as an
  // option.
  Result<std::string> title = runPlaylistTitle(stub, stub.program(), "-PLdash", "");
  Result<std::string> listing = runPlaylistListing(stub, stub.program(), "-PLdash", "");

  ASSERT_TRUE(title) << title.error().message();
  EXPECT_EQ(*title, "Deep House / Vol 2");
  ASSERT_TRUE(listing) << listing.error().message();
  // Unlike the title, the listing is returned untouched, final newline included.
  EXPECT_EQ(*listing, "{\"entries\": []}\n");
  EXPECT_THAT(stub.calls(),
              ElementsAre(ElementsAre("--encoding", "utf-8", "--skip-download", "-I", "1:1", "--print",
                                      "playlist_title", "--", "-PLdash"),
                          ElementsAre("--flat-playlist", "-J", "--", "-PLdash")));
}

TEST(YtDlpPlaylistCalls, FailureNamesTheExitAndYtDlpsLastWords) {
  YtDlpStub stub;
  // Output printed before a failing exit must not be returned as the title.
  stub.answer("title", "partial", 1, "WARNING: slow\nERROR: [youtube:tab] gone\n");
  stub.answer("listing", "", 3);

  Result<std::string> title = runPlaylistTitle(stub, stub.program(), "PL1", "");
  Result<std::string> listing = runPlaylistListing(stub, stub.program(), "PL1", "");

  ASSERT_FALSE(title);
  EXPECT_EQ(title.error().message(), "exit status 1: ERROR: [youtube:tab] gone");
  ASSERT_FALSE(listing);
  // With nothing on standard error the message is the bare exit status, without a dangling colon.
  EXPECT_EQ(listing.error().message(), "exit status 3");

  Result<std::string> missing = runPlaylistTitle(stub, stub.program() + "-missing", "PL1", "");
  ASSERT_FALSE(missing);
}

}  // namespace
}  // namespace tunevane::tools
