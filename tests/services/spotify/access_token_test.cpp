#include "services/spotify/access_token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "net/http.h"
#include "support/fake_environment.h"
#include "support/fake_http.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

namespace tunevane {
namespace {

using testing::FailingTransport;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::CannedResponse;
using testing::FakeEnvironment;
using testing::jsonAnswer;
using testing::LoopbackServer;
using testing::RecordedRequest;

constexpr const char* kFallbackId = "0123456789abcdef0123456789abcdef";
constexpr const char* kFallbackSecret = "fedcba9876543210fedcba9876543210";
constexpr const char* kToken = "BQD-token-from-the-stand-in";

// One token request against a loopback accounts service answering with `response`.
struct TokenRequest {
  TokenRequest(const FakeEnvironment& env, CannedResponse response)
      : server([response](const RecordedRequest&) { return response; }) {
    // Every answer here comes at once: a request still waiting after this gave up on it.
    inTime = testing::finishesWithin(std::chrono::seconds(20), server, [&] {
      result = getSpotifyAccessToken(*net::makeHttpTransport(), env, server.baseUrl(),
                                     kFallbackId, kFallbackSecret);
    });
  }
  testing::CapturedLog log;
  LoopbackServer server;
  Result<std::string> result = std::string();
  bool inTime = false;
};

const std::string kGoodAnswer = std::string(R"({"access_token": ")") + kToken +
                                R"(", "token_type": "Bearer", "expires_in": 3600})";

TEST(AccessTokenTest, ChoosesTheCredentialPairFromTheEnvironmentOrTheFallback) {
  struct Case {
    const char* what;
    FakeEnvironment env;
    std::string id;
    std::string secret;
    std::string basic;  // Base64 of id:secret
  };
  const std::string fallbackBasic =
      "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY6ZmVkY2JhOTg3NjU0MzIxMGZlZGNiYTk4NzY1NDMyMTA=";
  const std::vector<Case> cases = {
      {"SPOTIFY pair", {{"SPOTIFY_CLIENT_ID", "fy-id"}, {"SPOTIFY_CLIENT_SECRET", "fy-secret"},
                        {"SPOTIPY_CLIENT_ID", "py-id"}, {"SPOTIPY_CLIENT_SECRET", "py-secret"}},
       "fy-id", "fy-secret", "ZnktaWQ6Znktc2VjcmV0"},
      {"SPOTIPY pair", {{"SPOTIPY_CLIENT_ID", "py-id"}, {"SPOTIPY_CLIENT_SECRET", "py-secret"}},
       "py-id", "py-secret", "cHktaWQ6cHktc2VjcmV0"},
      {"halves from both families",
       {{"SPOTIFY_CLIENT_ID", "fy-id"}, {"SPOTIPY_CLIENT_SECRET", "py-secret"}}, "fy-id",
       "py-secret", "ZnktaWQ6cHktc2VjcmV0"},
      {"empty SPOTIFY values count as unset",
       {{"SPOTIFY_CLIENT_ID", ""}, {"SPOTIFY_CLIENT_SECRET", ""},
        {"SPOTIPY_CLIENT_ID", "py-id"}, {"SPOTIPY_CLIENT_SECRET", "py-secret"}},
       "py-id", "py-secret", "cHktaWQ6cHktc2VjcmV0"},
      {"an ID without a secret gives the whole fallback pair",
       {{"SPOTIFY_CLIENT_ID", "fy-id"}}, kFallbackId, kFallbackSecret, fallbackBasic},
      {"a secret without an ID gives the whole fallback pair",
       {{"SPOTIPY_CLIENT_SECRET", "py-secret"}, {"SPOTIFY_CLIENT_ID", ""}}, kFallbackId,
       kFallbackSecret, fallbackBasic},
      {"nothing set", {}, kFallbackId, kFallbackSecret, fallbackBasic},
  };
  for (const Case& c : cases) {
    TokenRequest request(c.env, jsonAnswer(kGoodAnswer));
    ASSERT_TRUE(request.result) << c.what << ": " << request.result.error().message();
    EXPECT_EQ(*request.result, kToken) << c.what;

    const std::vector<RecordedRequest> received = request.server.requests();
    ASSERT_EQ(received.size(), 1u) << c.what;
    const RecordedRequest& sent = received[0];
    EXPECT_EQ(sent.method, "POST") << c.what;
    EXPECT_EQ(sent.target, "/api/token") << c.what;
    EXPECT_EQ(sent.header("Authorization"), "Basic " + c.basic) << c.what;
    EXPECT_EQ(sent.header("Content-Type"), "application/x-www-form-urlencoded") << c.what;
    EXPECT_EQ(sent.body, "grant_type=client_credentials") << c.what;

    // One debug line, and none of the credentials or the token in any line.
    EXPECT_THAT(request.log.lines(),
                ElementsAre(HasSubstr("DBG getting spotify ACCESS_TOKEN ...\n")))
        << c.what;
    for (const std::string& secret : {c.id, c.secret, c.basic, std::string(kToken)}) {
      EXPECT_THAT(request.log.text(), Not(HasSubstr(secret))) << c.what;
    }
  }
}

TEST(AccessTokenTest, AnEmptyTokenTextIsReturnedWithoutAnError) {
  TokenRequest request({}, jsonAnswer(R"({"access_token": "", "token_type": "Bearer"})"));
  ASSERT_TRUE(request.result) << request.result.error().message();
  EXPECT_EQ(*request.result, "");
}

TEST(AccessTokenTest, AnswersWithoutATextTokenAreErrors) {
  struct Case {
    CannedResponse response;
    std::string error;  // expected error message, or a part of it
  };
  CannedResponse broken = jsonAnswer(kGoodAnswer);
  broken.truncateBodyAt = 5;
  // A refusal whose body never ends: the status text alone answers it.
  CannedResponse endless = jsonAnswer(R"({"error": "invalid_client"})", 401);
  endless.headers.emplace_back("Content-Length", "8589934592");
  endless.stallBodyAt = 3;
  CannedResponse ownPhrase = jsonAnswer("{}", 401);
  ownPhrase.reason = "Client Unknown";
  const std::vector<Case> cases = {
      {jsonAnswer(R"({"error": "invalid_client"})", 400),
       "failed to get access token: 400 Bad Request"},
      {jsonAnswer(R"({"error": "invalid_client"})", 401),
       "failed to get access token: 401 Unauthorized"},
      {endless, "failed to get access token: 401 Unauthorized"},
      {ownPhrase, "failed to get access token: 401 Client Unknown"},
      {jsonAnswer("<html>Service unavailable</html>"), "invalid JSON"},
      {jsonAnswer(""), "invalid JSON"},
      {jsonAnswer(R"({"token_type": "Bearer"})"), "access token missing from response"},
      {jsonAnswer(R"({"access_token": null})"), "access token missing from response"},
      {jsonAnswer(R"({"access_token": 42})"), "access token missing from response"},
      {jsonAnswer("null"), "access token missing from response"},
      {jsonAnswer(R"(["token"])"), "expected an object"},
      {jsonAnswer(R"("token")"), "expected an object"},
      {broken, ""},
  };
  for (const Case& c : cases) {
    TokenRequest request({}, c.response);
    EXPECT_TRUE(request.inTime) << c.response.body;
    ASSERT_FALSE(request.result) << c.response.body;
    EXPECT_THAT(request.result.error().message(), HasSubstr(c.error)) << c.response.body;
    EXPECT_FALSE(request.result.error().message().empty());
    if (c.error.starts_with("failed to get access token")) {
      EXPECT_EQ(request.result.error().message(), c.error);
    }
    // Failures are returned, not logged.
    EXPECT_THAT(request.log.lines(), ElementsAre(HasSubstr("getting spotify ACCESS_TOKEN")));
  }
}

TEST(AccessTokenTest, NoAnswerIsReturnedWithoutTheCredentials) {
  testing::CapturedLog log;
  const FakeEnvironment env{{"SPOTIFY_CLIENT_ID", "my-client-id"},
                            {"SPOTIFY_CLIENT_SECRET", "my-client-secret"}};
  {
    // Nothing listens on a port just given up.
    std::string baseUrl;
    {
      LoopbackServer closed([](const RecordedRequest&) { return CannedResponse{}; });
      baseUrl = closed.baseUrl();
    }
    auto result = getSpotifyAccessToken(*net::makeHttpTransport(), env, baseUrl,
                                        kFallbackId, kFallbackSecret);
    ASSERT_FALSE(result);
    EXPECT_FALSE(result.error().message().empty());
  }
  {
    const std::string basic = "bXktY2xpZW50LWlkOm15LWNsaWVudC1zZWNyZXQ=";
    FailingTransport http("sent Basic " + basic + " for my-client-id/my-client-secret");
    auto result = getSpotifyAccessToken(http, env, "https://accounts.example", kFallbackId,
                                        kFallbackSecret);
    ASSERT_FALSE(result);
    for (const std::string& secret : {std::string("my-client-id"),
                                      std::string("my-client-secret"), basic}) {
      EXPECT_THAT(result.error().message(), Not(HasSubstr(secret)));
    }
  }
  EXPECT_THAT(log.text(), Not(HasSubstr("my-client")));
}

}  // namespace
}  // namespace tunevane
