#include "services/catalogue/catalogue_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/http.h"
#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

namespace tunevane {
namespace {

using testing::FailingTransport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::CannedResponse;
using testing::jsonAnswer;
using testing::LoopbackServer;
using testing::RecordedRequest;

// Shaped like the real key: three base64url segments joined by dots.
constexpr const char* kApiKey = "eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.c2lnbmF0dXJlLXRlc3Q";

// Passes requests on to another transport and keeps a copy of each.
class RecordingTransport final : public net::HttpTransport {
 public:
  explicit RecordingTransport(net::HttpTransport& inner) : inner_(inner) {}
  Result<net::HttpResponse> send(const net::HttpRequest& request) override {
    sent.push_back(request);
    return inner_.send(request);
  }
  std::vector<net::HttpRequest> sent;

 private:
  net::HttpTransport& inner_;
};

// One catalogue request against a loopback stand-in that answers with `response`.
struct Fetch {
  explicit Fetch(CannedResponse response)
      : server([response](const RecordedRequest&) { return response; }) {
    auto http = net::makeHttpTransport();
    RecordingTransport recording(*http);
    // Every answer here comes at once: a fetch still waiting after this gave up on it.
    inTime = testing::finishesWithin(std::chrono::seconds(20), server, [&] {
      result = getPlaylistsFromSupabase(recording, server.baseUrl(), kApiKey);
    });
    sent = recording.sent;
  }
  testing::CapturedLog log;
  LoopbackServer server;
  Result<PlaylistsByDJ> result = PlaylistsByDJ{};
  std::vector<net::HttpRequest> sent;
  bool inTime = false;
};

std::vector<std::string> ids(const PlaylistsByDJ& grouped, const std::string& dj) {
  std::vector<std::string> found;
  auto it = grouped.find(dj);
  if (it == grouped.end()) return found;
  for (const auto& row : it->second) found.push_back(row->ID);
  return found;
}

TEST(CatalogueClientTest, GroupsRowsByExactDjTextInResponseOrder) {
  Fetch fetch(jsonAnswer(R"([
    {"playlist_id": "37i9dQZF1DXcBWIGoYBM5M", "dj": "Anna", "playlist_name": "Warm-up",
     "image": "https://img.example/1.jpg", "id": 7, "created_at": "2024-01-01"},
    {"playlist_id": "PLyt-1", "dj": "Ben", "playlist_name": "Peak", "image": null},
    {"playlist_id": "PLyt-2", "dj": "Anna", "playlist_name": "Closing"},
    {"playlist_id": "PLyt-3", "dj": "anna", "playlist_name": "lower"},
    {"playlist_id": "PLyt-4", "dj": "Anna ", "playlist_name": "trailing blank"},
    {"playlist_id": "PLyt-5", "dj": "Anna", "playlist_name": "Encore"},
    {"dj": "Ben"},
    null
  ])"));

  ASSERT_TRUE(fetch.result) << fetch.result.error().message();
  const PlaylistsByDJ& grouped = *fetch.result;
  EXPECT_EQ(grouped.size(), 4u);
  EXPECT_THAT(ids(grouped, "Anna"), ElementsAre("37i9dQZF1DXcBWIGoYBM5M", "PLyt-2", "PLyt-5"));
  EXPECT_THAT(ids(grouped, "Ben"), ElementsAre("PLyt-1", ""));
  EXPECT_THAT(ids(grouped, "anna"), ElementsAre("PLyt-3"));
  EXPECT_THAT(ids(grouped, "Anna "), ElementsAre("PLyt-4"));

  const PlaylistDB& first = *grouped.at("Anna")[0];
  EXPECT_EQ(first.DJ, "Anna");
  EXPECT_EQ(first.Name, "Warm-up");
  EXPECT_EQ(first.Image, "https://img.example/1.jpg");
  EXPECT_EQ(grouped.at("Ben")[0]->Image, std::nullopt) << "image null";
  EXPECT_EQ(grouped.at("Anna")[1]->Image, std::nullopt) << "image missing";
  const PlaylistDB& bare = *grouped.at("Ben")[1];
  EXPECT_EQ(bare.Name, "") << "missing keys leave their fields empty";

  EXPECT_THAT(fetch.log.lines(), ElementsAre(HasSubstr("INF Fetching playlists from Supabase...\n"),
                                             HasSubstr("INF Playlists grouped by DJ djs=4\n")));
}

TEST(CatalogueClientTest, SendsOneBareGetWithTheKeyAsTheOnlyQueryParameter) {
  Fetch fetch(jsonAnswer("[]"));
  ASSERT_TRUE(fetch.result);

  // Nothing of our own beyond the address: no headers, no body.
  ASSERT_EQ(fetch.sent.size(), 1u);
  EXPECT_EQ(fetch.sent[0].method, "GET");
  EXPECT_THAT(fetch.sent[0].headers, IsEmpty());
  EXPECT_EQ(fetch.sent[0].body, "");

  const std::vector<RecordedRequest> received = fetch.server.requests();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].method, "GET");
  EXPECT_EQ(received[0].target, std::string("/rest/v1/playlists?apikey=") + kApiKey);
  EXPECT_EQ(received[0].header("apikey"), "");
  EXPECT_EQ(received[0].header("Authorization"), "");
  EXPECT_EQ(received[0].body, "");
}

TEST(CatalogueClientTest, EmptyOrNullArrayMeansNoDjs) {
  for (const char* body : {"[]", "null", " [ ] \n"}) {
    Fetch fetch(jsonAnswer(body));
    ASSERT_TRUE(fetch.result) << body;
    EXPECT_THAT(*fetch.result, IsEmpty()) << body;
    EXPECT_THAT(fetch.log.linesWith("Playlists grouped by DJ"), ElementsAre(HasSubstr("djs=0\n")))
        << body;
  }
}

TEST(CatalogueClientTest, AnswerOtherThan200GivesAnEmptyCatalogueAndNoError) {
  for (int status : {401, 404, 500, 201}) {
    // Rows that would be read, then a body that never ends: it must not be waited for.
    CannedResponse answer =
        jsonAnswer(R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": "n"}])", status);
    answer.headers.emplace_back("Content-Length", "8589934592");
    answer.stallBodyAt = static_cast<long long>(answer.body.size()) - 1;
    Fetch fetch(answer);
    EXPECT_TRUE(fetch.inTime) << status;
    ASSERT_TRUE(fetch.result) << status;
    EXPECT_THAT(*fetch.result, IsEmpty()) << status;
    EXPECT_THAT(fetch.log.lines(),
                ElementsAre(HasSubstr("Fetching playlists"),
                            HasSubstr("ERR Unexpected response from Supabase status=" +
                                      std::to_string(status) + "\n")));
  }
}

TEST(CatalogueClientTest, BodiesThatAreNotRowsFailTheFetch) {
  const std::vector<std::string> bodies = {
      "",
      "[{",
      R"({"playlist_id": "x"})",
      R"("rows")",
      R"([{"playlist_id": 12345, "dj": "Anna", "playlist_name": "n"}])",
      R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": "n"},
          {"playlist_id": "y", "dj": true, "playlist_name": "n"}])",
      R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": ["n"]}])",
      R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": "n", "image": 3}])",
      R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": "n"}, 7])",
      R"([[]])",
      R"([] [])",
  };
  for (const std::string& body : bodies) {
    Fetch fetch(jsonAnswer(body));
    ASSERT_FALSE(fetch.result) << body;
    const std::string reason = fetch.result.error().message();
    EXPECT_FALSE(reason.empty()) << body;
    EXPECT_THAT(fetch.log.linesWith("ERR Error parsing Supabase JSON"),
                ElementsAre(HasSubstr("error=")))
        << body;
    EXPECT_THAT(fetch.log.linesWith("Playlists grouped by DJ"), IsEmpty()) << body;
  }
}

TEST(CatalogueClientTest, ABodyThatBreaksOffFailsTheFetch) {
  CannedResponse response = jsonAnswer(R"([{"playlist_id": "x", "dj": "Anna", "playlist_name": "n"}])");
  response.truncateBodyAt = 10;
  Fetch fetch(response);
  ASSERT_FALSE(fetch.result);
  EXPECT_THAT(fetch.log.linesWith("ERR Error reading Supabase response body"),
              ElementsAre(HasSubstr("error=")));
  EXPECT_THAT(fetch.log.linesWith("Error parsing"), IsEmpty());
}

TEST(CatalogueClientTest, NoAnswerFailsTheFetchWithoutShowingTheKey) {
  testing::CapturedLog log;
  // Take a free port, then close it again: nothing listens there.
  std::string baseUrl;
  {
    LoopbackServer closed([](const RecordedRequest&) { return CannedResponse{}; });
    baseUrl = closed.baseUrl();
  }
  auto result = getPlaylistsFromSupabase(*net::makeHttpTransport(), baseUrl, kApiKey);
  ASSERT_FALSE(result);
  EXPECT_THAT(log.linesWith("ERR Error making GET request to Supabase"),
              ElementsAre(HasSubstr("error=")));
  EXPECT_THAT(log.text(), Not(HasSubstr(kApiKey)));
  EXPECT_THAT(result.error().message(), Not(HasSubstr(kApiKey)));
}

TEST(CatalogueClientTest, KeyInATransportErrorIsRedactedFromLogAndResult) {
  const std::string key = "key with/odd+chars";
  const std::vector<std::string> leaks = {
      "GET https://db.example/rest/v1/playlists?apikey=key+with%2Fodd%2Bchars refused",
      "rejected key " + key};
  for (const std::string& leaked : leaks) {
    testing::CapturedLog log;
    FailingTransport http(leaked);
    auto result = getPlaylistsFromSupabase(http, "https://db.example", key);
    ASSERT_FALSE(result);
    EXPECT_THAT(result.error().message(), HasSubstr("[REDACTED]"));
    for (const std::string& secret : {key, std::string("key+with%2Fodd%2Bchars")}) {
      EXPECT_THAT(log.text(), Not(HasSubstr(secret))) << leaked;
      EXPECT_THAT(result.error().message(), Not(HasSubstr(secret))) << leaked;
    }
  }
}

TEST(QueryEscapeTest, KeepsUnreservedBytesAndEscapesTheRest) {
  EXPECT_EQ(queryEscape(kApiKey), kApiKey);
  EXPECT_EQ(queryEscape("AZaz09-_.~"), "AZaz09-_.~");
  EXPECT_EQ(queryEscape("a b+c/d=e&f?g%"), "a+b%2Bc%2Fd%3De%26f%3Fg%25");
  EXPECT_EQ(queryEscape("\xc3\xa9"), "%C3%A9");
}

}  // namespace
}  // namespace tunevane
