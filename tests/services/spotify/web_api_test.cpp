#include "services/spotify/web_api.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using std::chrono::seconds;
using testing::CapturedLog;

constexpr const char* kToken = "BQD-secret-token";

net::HttpResponse answer(int status, std::vector<std::pair<std::string, std::string>> headers = {},
                              std::string body = "{}") {
  net::HttpResponse response;
  response.status = status;
  response.statusText = net::statusText(status);
  response.headers = std::move(headers);
  response.body = std::move(body);
  return response;
}

// Hands out the queued answers in order and notes, for each request, whether the body
// would have been read.
class ScriptedTransport final : public net::HttpTransport {
 public:
  explicit ScriptedTransport(std::deque<Result<net::HttpResponse>> answers)
      : answers_(std::move(answers)) {}

  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    requests.push_back(request);
    Result<net::HttpResponse> next = std::move(answers_.front());
    answers_.pop_front();
    if (next) bodyRead.push_back(!request.readBody || request.readBody(next->status));
    return next;
  }

  std::vector<net::HttpRequest> requests;
  std::vector<bool> bodyRead;

 private:
  std::deque<Result<net::HttpResponse>> answers_;
};

struct Call {
  CapturedLog log;
  std::vector<seconds> waits;
  Result<net::HttpResponse> result = net::HttpResponse{};

  Call(ScriptedTransport& transport, bool readFailedBody = false) {
    spotify::WebApiGet get;
    get.url = "http://127.0.0.1:1/v1/playlists/abc/tracks?limit=100&offset=0";
    get.accessToken = kToken;
    get.playlistId = "abc";
    get.readFailedBody = readFailedBody;
    result = spotify::getWithRateLimitRetries(transport, get,
                                              [this](seconds wait) { waits.push_back(wait); });
  }
};

TEST(WebApiRetry, WaitsWhatRetryAfterSaysWithinLimits) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> headers;
    seconds wait;
  };
  const Case cases[] = {
      {{{"Retry-After", "5"}}, seconds(5)},
      {{{"retry-after", " 2 "}}, seconds(2)},
      {{{"Retry-After", "0"}}, seconds(0)},
      {{{"Retry-After", "30"}}, seconds(30)},
      {{{"Retry-After", "31"}}, seconds(30)},
      {{{"Retry-After", "99999999999999999999999"}}, seconds(30)},
      {{}, seconds(1)},
      {{{"Retry-After", ""}}, seconds(1)},
      {{{"Retry-After", "Wed, 21 Oct 2015 07:28:00 GMT"}}, seconds(1)},
      {{{"Retry-After", "-3"}}, seconds(1)},
      {{{"Retry-After", "1.5"}}, seconds(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headers.empty() ? "none" : c.headers[0].second);
    EXPECT_EQ(spotify::retryWait(answer(429, c.headers)), c.wait);
  }
}

TEST(WebApiRetry, RateLimitedAnswersAreAskedAgainAtMostThreeTimes) {
  ScriptedTransport transport({answer(429, {{"Retry-After", "4"}}), answer(503),
                               answer(429, {{"Retry-After", "30"}}), answer(429)});
  Call call(transport, true);

  ASSERT_TRUE(call.result);
  EXPECT_EQ(call.result->status, 429) << "the last answer goes to the caller";
  EXPECT_THAT(transport.requests, SizeIs(4));
  EXPECT_THAT(call.waits, ElementsAre(seconds(4), seconds(1), seconds(30)));
  EXPECT_THAT(transport.bodyRead, ElementsAre(false, false, false, true));
  const auto warns = call.log.linesWith(" WRN ");
  ASSERT_THAT(warns, SizeIs(3));
  EXPECT_THAT(warns[0], HasSubstr("playlist=abc retry=1 status=429 wait_seconds=4"));
  EXPECT_THAT(warns[1], HasSubstr("playlist=abc retry=2 status=503 wait_seconds=1"));
  EXPECT_THAT(warns[2], HasSubstr("playlist=abc retry=3 status=429 wait_seconds=30"));
  for (const net::HttpRequest& request : transport.requests) {
    EXPECT_EQ(request.method, "GET");
    EXPECT_THAT(request.headers,
                ElementsAre(std::pair<std::string, std::string>("Authorization",
                                                                std::string("Bearer ") + kToken)));
  }
}

// A wait beyond the longest we take is not taken three times over: the answer goes back
// at once, with the wait asked for and what to do.
TEST(WebApiRetry, AWaitLongerThanWeTakeFailsAtOnce) {
  for (int status : {429, 503}) {
    SCOPED_TRACE(status);
    ScriptedTransport transport({answer(status, {{"Retry-After", "86400"}}), answer(200)});
    Call call(transport, true);
    ASSERT_TRUE(call.result);
    EXPECT_EQ(call.result->status, status);
    EXPECT_THAT(transport.requests, SizeIs(1));
    EXPECT_THAT(call.waits, IsEmpty());
    const auto errors = call.log.linesWith(" ERR ");
    ASSERT_THAT(errors, SizeIs(1));
    EXPECT_THAT(errors[0], HasSubstr("Spotify Web API asks to wait 86400 seconds"));
    EXPECT_THAT(errors[0], HasSubstr("SPOTIFY_CLIENT_ID and SPOTIFY_CLIENT_SECRET"));
    EXPECT_THAT(errors[0], HasSubstr("wait_seconds=86400"));
  }
}

TEST(WebApiRetry, OtherAnswersAreReturnedAtOnce) {
  for (int status : {200, 404, 401, 500, 502}) {
    SCOPED_TRACE(status);
    ScriptedTransport transport({answer(status)});
    Call call(transport);
    ASSERT_TRUE(call.result);
    EXPECT_EQ(call.result->status, status);
    EXPECT_THAT(call.waits, IsEmpty());
    EXPECT_THAT(call.log.lines(), IsEmpty());
    EXPECT_THAT(transport.bodyRead, ElementsAre(status == 200));
  }
}

TEST(WebApiRetry, RateLimitThenSuccessAndNoAnswerWithTheTokenInIt) {
  ScriptedTransport cleared({answer(429), answer(200, {}, "{\"items\":[]}")});
  Call call(cleared);
  ASSERT_TRUE(call.result);
  EXPECT_EQ(call.result->body, "{\"items\":[]}");
  EXPECT_THAT(call.waits, ElementsAre(seconds(1)));

  ScriptedTransport broken({answer(429), fail(std::string("header Bearer ") + kToken + " refused")});
  Call failed(broken);
  ASSERT_FALSE(failed.result);
  EXPECT_THAT(failed.result.error().message(), HasSubstr("refused"));
  EXPECT_THAT(failed.result.error().message(), Not(HasSubstr(kToken)));
}

TEST(WebApiAddress, IdIsOnePathSegment) {
  const std::pair<std::string, std::string> cases[] = {
      {"37i9dQZF1DXcBWIGoYBM5M", "37i9dQZF1DXcBWIGoYBM5M"},
      {"a-b_c~d", "a-b_c~d"},
      {"../x", "%2E%2E%2Fx"},
      {"a/b?c#d%e f", "a%2Fb%3Fc%23d%25e%20f"},
      {"..", "%2E%2E"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& [id, escaped] : cases) EXPECT_EQ(spotify::escapePathSegment(id), escaped) << id;
  EXPECT_EQ(spotify::tracksPageUrl("http://h", "a/b", 200),
            "http://h/v1/playlists/a%2Fb/tracks?limit=100&offset=200");
}

TEST(TracksPageDecoding, LenientAboutAbsenceStrictAboutKinds) {
  struct Case {
    const char* body;
    int items;  // -1: fails
    const char* next;
  };
  const Case cases[] = {
      {"null", 0, ""},
      {"{}", 0, ""},
      {R"({"items": null, "next": null})", 0, ""},
      {R"({"items": [null, {}, {"track": null}, {"track": {}}], "next": "n"})", 4, "n"},
      {R"({"items": [{"track": {"name": null, "artists": [null, {"name": null}]}}]})", 1, ""},
      {R"({"items": [], "next": "", "total": 0, "extra": [1]})", 0, ""},
      {"", -1, ""},
      {"[]", -1, ""},
      {R"({"items": {}})", -1, ""},
      {R"({"items": [7]})", -1, ""},
      {R"({"items": [{"track": "x"}]})", -1, ""},
      {R"({"items": [{"track": {"name": 5}}]})", -1, ""},
      {R"({"items": [{"track": {"artists": {}}}]})", -1, ""},
      {R"({"items": [{"track": {"artists": ["A"]}}]})", -1, ""},
      {R"({"items": [{"track": {"artists": [{"name": 1}]}}]})", -1, ""},
      {R"({"next": 3})", -1, ""},
      {R"({"items": [], "next": "x")", -1, ""},  // cut off
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Result<spotify::TracksPage> page = spotify::decodeTracksPage(c.body);
    if (c.items < 0) {
      EXPECT_FALSE(page);
      continue;
    }
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_THAT(page->items, SizeIs(c.items));
    EXPECT_EQ(page->next, c.next);
  }
  Result<spotify::TracksPage> page = spotify::decodeTracksPage(
      R"({"items": [{"track": {"name": "N", "artists": [{"name": "A"}, null, {"name": "C"}]}}]})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->items[0].name, "N");
  EXPECT_THAT(page->items[0].artists, ElementsAre("A", "", "C"));
}

// Each fault is named where it lies, the document's before "next"'s before the items', the
// name's before the artists'; a repeated member counts with its last value, its faults
// included; and a fault of kind never hides that the text is not JSON.
TEST(TracksPageDecoding, FaultsAreNamedAndTheLastOfARepeatedMemberCounts) {
  struct Case {
    const char* body;
    const char* error;  // empty: decodes
  };
  const Case cases[] = {
      {"[]", "tracks page is an array, expected an object"},
      {R"({"items": {}, "next": 3})", R"(tracks page "next" holds a number, expected a string)"},
      {R"({"items": {}})", R"(tracks page "items" holds an object, expected an array)"},
      {R"({"items": [{}, null, 7, "x"]})", "tracks page item 3 is a number, expected an object"},
      {R"({"items": [{}, {"track": "x"}]})",
       "tracks page item 2 track is a string, expected an object"},
      {R"({"items": [{"track": {"artists": [1], "name": 5}}]})",
       R"(tracks page item 1 track "name" holds a number, expected a string)"},
      {R"({"items": [{"track": {"artists": true}}]})",
       R"(tracks page item 1 track "artists" holds a boolean, expected an array)"},
      {R"({"items": [{"track": {"artists": [null, [], 1]}}]})",
       "tracks page item 1 track artist is an array, expected an object"},
      {R"({"items": [{"track": {"artists": [{"name": {}}]}}]})",
       R"(tracks page item 1 track artist "name" holds an object, expected a string)"},
      {R"({"items": [7], "items": []})", ""},
      {R"({"items": [{"track": {"name": 1, "name": "N"}, "track": null}], "next": 2, "next": null})", ""},
      {R"({"items": [7], "next": "x" ])", "invalid JSON: "},
      {R"({"items": [7], "extra": [1, 2,]})", "invalid JSON: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    Result<spotify::TracksPage> page = spotify::decodeTracksPage(c.body);
    if (*c.error == '\0') {
      EXPECT_TRUE(page) << page.error().message();
    } else if (std::string_view(c.error).ends_with(": ")) {
      ASSERT_FALSE(page);
      EXPECT_TRUE(page.error().message().starts_with(c.error)) << page.error().message();
    } else {
      ASSERT_FALSE(page);
      EXPECT_EQ(page.error().message(), c.error);
    }
  }
  Result<spotify::TracksPage> page = spotify::decodeTracksPage(
      R"({"items": [{"track": {"name": 1, "name": "N", "album": {"name": "A"}, "album": 3,)"
      R"( "external_ids": {"isrc": "X", "isrc": null}}}], "next": "a", "next": null})");
  ASSERT_TRUE(page) << page.error().message();
  ASSERT_THAT(page->items, SizeIs(1));
  EXPECT_EQ(page->items[0].name, "N");
  EXPECT_EQ(page->items[0].albumName, "");
  EXPECT_EQ(page->items[0].isrc, "");
  EXPECT_EQ(page->next, "");
}

// A page as the service writes it: the album, its artists, date and images, the numbers
// and the ISRC are kept for the tags; the cover is the album's largest image whatever
// place the service lists it in.
TEST(TracksPageDecoding, KeepsWhatTheTagsNeed) {
  Result<spotify::TracksPage> page = spotify::decodeTracksPage(R"({
    "href": "h", "items": [{"added_at": "2024", "track": {
      "album": {"album_type": "album", "name": "The Album", "release_date": "2021-05-14",
                "artists": [{"name": "Band", "id": "1"}, {"name": "Guest"}],
                "images": [{"url": "http://i/small", "width": 64, "height": 64},
                           {"url": "http://i/large", "width": 640, "height": 640},
                           {"url": "http://i/mid", "width": 300, "height": 300}],
                "external_urls": {"spotify": "x"}, "id": "al"},
      "artists": [{"name": "Singer"}], "disc_number": 2, "track_number": 7,
      "duration_ms": 205123, "explicit": true,
      "external_ids": {"isrc": "USRC17607839"}, "name": "Song", "popularity": 3}}],
    "next": null})");
  ASSERT_TRUE(page) << page.error().message();
  ASSERT_THAT(page->items, SizeIs(1));
  const spotify::PageTrack& track = page->items[0];
  EXPECT_EQ(track.name, "Song");
  EXPECT_THAT(track.artists, ElementsAre("Singer"));
  EXPECT_EQ(track.albumName, "The Album");
  EXPECT_THAT(track.albumArtists, ElementsAre("Band", "Guest"));
  EXPECT_EQ(track.releaseDate, "2021-05-14");
  EXPECT_EQ(track.trackNumber, 7);
  EXPECT_EQ(track.discNumber, 2);
  EXPECT_EQ(track.isrc, "USRC17607839");
  EXPECT_EQ(track.coverUrl, "http://i/large");
  EXPECT_EQ(track.durationMs, 205123);
  EXPECT_TRUE(track.explicitContent);
}

// The tag members never fail a page that lists its tracks well: one of another kind is
// left empty, and the track is listed as before.
TEST(TracksPageDecoding, TagMembersOfAnotherKindAreLeftEmpty) {
  const char* const tracks[] = {
      R"({"name": "Song", "album": 5, "track_number": "7", "external_ids": [],
          "duration_ms": "205123", "explicit": "true"})",
      R"({"name": "Song", "album": {"name": 1, "artists": {}, "images": "x",
          "release_date": []}, "disc_number": -2, "track_number": 1e40, "duration_ms": -5,
          "explicit": 1})",
      R"({"name": "Song", "album": {"artists": [7, {"name": 2}],
          "images": [null, {"url": 3}, {"width": 9}]}, "external_ids": {"isrc": 4},
          "duration_ms": 2.5e5, "explicit": null})",
      R"({"name": "Song", "duration_ms": 123456789012, "explicit": false})",
      R"({"name": "Song", "duration_ms": {"ms": 1}, "explicit": [true]})",
  };
  for (const char* track : tracks) {
    SCOPED_TRACE(track);
    Result<spotify::TracksPage> page =
        spotify::decodeTracksPage(std::string(R"({"items": [{"track": )") + track + "}]}");
    ASSERT_TRUE(page) << page.error().message();
    ASSERT_THAT(page->items, SizeIs(1));
    const spotify::PageTrack& decoded = page->items[0];
    EXPECT_EQ(decoded.name, "Song");
    EXPECT_EQ(decoded.albumName, "");
    EXPECT_THAT(decoded.albumArtists, ::testing::IsEmpty());
    EXPECT_EQ(decoded.releaseDate, "");
    EXPECT_EQ(decoded.trackNumber, 0);
    EXPECT_EQ(decoded.discNumber, 0);
    EXPECT_EQ(decoded.isrc, "");
    EXPECT_EQ(decoded.coverUrl, "");
    EXPECT_EQ(decoded.durationMs, 0);
    EXPECT_FALSE(decoded.explicitContent);
  }
}

}  // namespace
}  // namespace tunevane
