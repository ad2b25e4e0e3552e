#include "net/http.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "net/http_backend.h"
#include "net/http_proxy.h"
#include "net/http_url.h"
#include "support/loopback_server.h"
#include "support/fake_environment.h"

namespace tunevane::net {
namespace {

using ::testing::AnyOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::Pair;
using tunevane::testing::CannedResponse;
using tunevane::testing::finishesWithin;
using tunevane::testing::LoopbackServer;
using tunevane::testing::RecordedRequest;
using tunevane::testing::FakeEnvironment;

// How long a request that should return at once may take before the test gives up on it.
constexpr std::chrono::seconds kPatience(20);

HttpRequest requestTo(std::string url, std::string method = "GET") {
  HttpRequest request;
  request.method = std::move(method);
  request.url = std::move(url);
  return request;
}

CannedResponse reply(std::string body, int status = 200) {
  CannedResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

CannedResponse redirectTo(std::string location, int status = 302) {
  CannedResponse response = reply("", status);
  response.headers = {{"Location", std::move(location)}};
  return response;
}

HttpResponse get(const std::string& url) {
  auto response = makeHttpTransport()->send(requestTo(url));
  EXPECT_TRUE(response.has_value()) << response.error().message();
  return response.value_or(HttpResponse{});
}

TEST(HttpStatusText, IsTheCodeAndTheStandardPhrase) {
  EXPECT_EQ(statusText(200), "200 OK");
  EXPECT_EQ(statusText(401), "401 Unauthorized");
  EXPECT_EQ(statusText(404), "404 Not Found");
  EXPECT_EQ(statusText(429), "429 Too Many Requests");
  EXPECT_EQ(statusText(299), "299");
}

TEST(HttpTransport, StatusTextIsTheCodeAndTheServersReasonPhrase) {
  struct Case {
    int status;
    std::optional<std::string> reason;  // as sent; unset: none at all
    std::string statusText;
  };
  const std::vector<Case> cases = {
      {404, "Whatever The Server Says", "404 Whatever The Server Says"},
      {200, "Fine", "200 Fine"},
      {401, "Unauthorized", "401 Unauthorized"},
      // No phrase sent: the standard one, or the code alone when there is none.
      {404, std::nullopt, "404 Not Found"},
      {299, std::nullopt, "299"},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&c](const RecordedRequest& request) {
      CannedResponse response = reply("body of " + request.path(), c.status);
      response.reason = c.reason.value_or("");
      response.omitReason = !c.reason;
      return response;
    });
    const HttpResponse response = get(server.baseUrl() + "/x");
    EXPECT_EQ(response.status, c.status);
    EXPECT_EQ(response.statusText, c.statusText);
    EXPECT_EQ(response.body, "body of /x");
    EXPECT_FALSE(response.bodyError.has_value());
  }
}

TEST(HttpTransport, ResponseHeadersComeInTheOrderSent) {
  LoopbackServer server([](const RecordedRequest&) {
    CannedResponse response = reply("{}", 429);
    response.headers = {{"Retry-After", "7"}, {"X-Part", "one"}, {"x-part", "two"},
                        {"Content-Type", "application/json"}};
    return response;
  });
  const HttpResponse response = get(server.baseUrl() + "/");
  ASSERT_GE(response.headers.size(), 4u);
  const std::vector<std::pair<std::string, std::string>> first(response.headers.begin(),
                                                               response.headers.begin() + 4);
  EXPECT_THAT(first, ElementsAre(Pair("Retry-After", "7"), Pair("X-Part", "one"),
                                 Pair("x-part", "two"), Pair("Content-Type", "application/json")));
  EXPECT_EQ(response.header("retry-after"), "7");
  EXPECT_EQ(response.header("X-PART"), "one");
  EXPECT_EQ(response.header("X-Missing"), std::nullopt);
}

TEST(HttpTransport, ReadBodyIsAskedOnceWithTheFinalStatus) {
  LoopbackServer server([](const RecordedRequest& request) {
    if (request.path() == "/moved") return redirectTo("/refused");
    if (request.path() == "/refused") return reply("refusal text", 401);
    return reply("wanted text");
  });
  for (const auto& [path, status, body] : std::vector<std::tuple<std::string, int, std::string>>{
           {"/moved", 401, ""}, {"/fine", 200, "wanted text"}}) {
    std::vector<int> asked;
    HttpRequest request = requestTo(server.baseUrl() + path);
    request.readBody = [&asked](int code) {
      asked.push_back(code);
      return code == 200;
    };
    auto response = makeHttpTransport()->send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, status) << path;
    EXPECT_EQ(response->body, body) << path;
    EXPECT_FALSE(response->bodyError.has_value()) << path;
    EXPECT_THAT(asked, ElementsAre(status)) << path;
  }
}

// A refusal announcing an endless body: a few megabytes arrive, then nothing more.
CannedResponse refusalWithAHugeStalledBody() {
  CannedResponse response = reply(std::string(4 * 1024 * 1024 + 1, 'e'), 401);
  response.headers = {{"Content-Length", "8589934592"}, {"Retry-After", "3"}};
  response.stallBodyAt = 4 * 1024 * 1024;
  return response;
}

TEST(HttpTransport, AnUnwantedBodyIsNeitherAwaitedNorHeld) {
  LoopbackServer server([](const RecordedRequest&) { return refusalWithAHugeStalledBody(); });
  HttpRequest request = requestTo(server.baseUrl() + "/token");
  request.readBody = [](int status) { return status == 200; };
  Result<HttpResponse> response = HttpResponse{};
  ASSERT_TRUE(
      finishesWithin(kPatience, server, [&] { response = makeHttpTransport()->send(request); }));
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 401);
  EXPECT_EQ(response->statusText, "401 Unauthorized");
  EXPECT_EQ(response->header("Retry-After"), "3");
  EXPECT_EQ(response->body, "");
  EXPECT_FALSE(response->bodyError.has_value());
}

TEST(HttpTransport, ARequestWithNothingMovingFailsAfterTheStallLimit) {
  CannedResponse silent;
  silent.neverAnswer = true;
  CannedResponse halfway = reply("0123456789");
  halfway.stallBodyAt = 4;
  for (const CannedResponse& canned : {silent, halfway}) {
    LoopbackServer server([&canned](const RecordedRequest&) { return canned; });
    auto transport = makeHttpTransport({.stallTimeout = std::chrono::seconds(1)});
    Result<HttpResponse> response = HttpResponse{};
    ASSERT_TRUE(finishesWithin(kPatience, server, [&] {
      response = transport->send(requestTo(server.baseUrl() + "/rows?apikey=k"));
    }));
    if (canned.neverAnswer) {
      ASSERT_FALSE(response.has_value());
      EXPECT_THAT(response.error().message(), HasSubstr("/rows"));
      EXPECT_THAT(response.error().message(), HasSubstr("no data received for 1 second"));
      EXPECT_TRUE(response.error().is(HttpFailure::stalled));
    } else {
      ASSERT_TRUE(response.has_value()) << response.error().message();
      EXPECT_EQ(response->body, "0123");
      ASSERT_TRUE(response->bodyError.has_value());
      EXPECT_THAT(response->bodyError->message(), HasSubstr("no data received for 1 second"));
      EXPECT_TRUE(response->bodyError->is(HttpFailure::stalled));
    }
  }
}

TEST(HttpTransport, ASlowButSteadyAnswerHasNoTimeLimit) {
  LoopbackServer server([](const RecordedRequest&) {
    CannedResponse response = reply("abcdefgh");
    response.bodyPieces = 4;
    response.piecePause = std::chrono::milliseconds(700);
    return response;
  });
  // Four pieces 0.7 s apart: longer than the stall limit in all, never that long idle.
  auto transport = makeHttpTransport({.stallTimeout = std::chrono::seconds(2)});
  auto response = transport->send(requestTo(server.baseUrl() + "/slow"));
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->body, "abcdefgh");
  EXPECT_FALSE(response->bodyError.has_value());
}

// A body past the request's limit is not read on, whether it announces its length or not:
// the connection is dropped and what arrived (never more than the limit) comes back with a
// "too large" body error. A body of exactly the limit is read whole.
TEST(HttpTransport, ABodyPastItsLimitIsNotReadOn) {
  constexpr std::size_t kLimit = 256 * 1024;
  const std::string piece(64 * 1024, 'b');
  LoopbackServer server([&piece](const RecordedRequest& request) {
    CannedResponse response = reply(piece);
    if (request.path() == "/endless") response.endlessBody = true;
    if (request.path() == "/announced") response.headers = {{"Content-Length", "8589934592"}};
    if (request.path() == "/over") response.body = std::string(kLimit + 1, 'o');
    if (request.path() == "/exact") response.body = std::string(kLimit, 'e');
    return response;
  });
  for (const std::string path : {"/endless", "/announced", "/over", "/exact"}) {
    SCOPED_TRACE(path);
    HttpRequest request = requestTo(server.baseUrl() + path);
    request.maxBodyBytes = kLimit;
    Result<HttpResponse> response = HttpResponse{};
    ASSERT_TRUE(finishesWithin(kPatience, server,
                               [&] { response = makeHttpTransport()->send(request); }));
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, 200);
    EXPECT_LE(response->body.size(), kLimit);
    if (path == "/exact") {
      EXPECT_EQ(response->body.size(), kLimit);
      EXPECT_FALSE(response->bodyError.has_value());
      continue;
    }
    ASSERT_TRUE(response->bodyError.has_value());
    EXPECT_TRUE(response->bodyError->is(HttpFailure::tooLarge));
    EXPECT_THAT(response->bodyError->message(),
                HasSubstr("too large: more than " + std::to_string(kLimit) + " bytes"));
  }
}

// A time limit ends a request however steadily its bytes come: an endless answer trickling
// a piece every 100 ms (the stall limit never fires) and a server that never answers.
TEST(HttpTransport, ARequestEndsAtItsTimeLimitWhileBytesStillMove) {
  LoopbackServer server([](const RecordedRequest& request) {
    CannedResponse response = reply("tick");
    response.endlessBody = true;
    response.piecePause = std::chrono::milliseconds(100);
    response.neverAnswer = request.path() == "/silent";
    return response;
  });
  auto transport = makeHttpTransport({.stallTimeout = std::chrono::seconds(5)});
  for (const std::string path : {"/trickle", "/silent"}) {
    SCOPED_TRACE(path);
    HttpRequest request = requestTo(server.baseUrl() + path);
    request.timeLimit = std::chrono::seconds(1);
    Result<HttpResponse> response = HttpResponse{};
    ASSERT_TRUE(finishesWithin(kPatience, server, [&] { response = transport->send(request); }));
    if (path == "/silent") {
      ASSERT_FALSE(response.has_value());
      EXPECT_THAT(response.error().message(), HasSubstr("no complete answer within 1 second"));
      EXPECT_TRUE(response.error().is(HttpFailure::timedOut));
      EXPECT_FALSE(response.error().is(HttpFailure::stalled));
    } else {
      ASSERT_TRUE(response.has_value()) << response.error().message();
      EXPECT_THAT(response->body, ::testing::StartsWith("ticktick"));
      ASSERT_TRUE(response->bodyError.has_value());
      EXPECT_THAT(response->bodyError->message(), HasSubstr("no complete answer within 1 second"));
      EXPECT_TRUE(response->bodyError->is(HttpFailure::timedOut));
    }
  }
}

TEST(HttpTransport, PostSendsHeadersAndBodyExactly) {
  LoopbackServer server([](const RecordedRequest&) { return reply(R"({"ok":true})"); });
  HttpRequest request;
  request.method = "POST";
  request.url = server.baseUrl() + "/api/token?x=1&y=%20z";
  request.headers = {{"Authorization", "Basic YWJjOmRlZg=="},
                     {"Content-Type", "application/x-www-form-urlencoded"},
                     {"X-Empty", ""}};
  request.body = "grant_type=client_credentials";

  auto response = makeHttpTransport()->send(request);
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->body, R"({"ok":true})");

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/api/token?x=1&y=%20z");
  EXPECT_EQ(requests[0].header("authorization"), "Basic YWJjOmRlZg==");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].header("Content-Length"), "29");
  EXPECT_EQ(requests[0].body, "grant_type=client_credentials");
}

// "/hop/N" redirects to "/hop/N+1" until `hops` redirects have been sent.
LoopbackServer redirectChain(int hops) {
  return LoopbackServer([hops](const RecordedRequest& request) {
    const int n = std::stoi(request.path().substr(5));
    if (n == hops) return reply("arrived after " + std::to_string(n));
    return redirectTo("/hop/" + std::to_string(n + 1) + "?k=v");
  });
}

TEST(HttpTransport, FollowsUpToTenRedirects) {
  LoopbackServer server = redirectChain(10);
  const HttpResponse response = get(server.baseUrl() + "/hop/0");
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "arrived after 10");
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HttpTransport, EleventhRedirectIsAFailure) {
  LoopbackServer server = redirectChain(11);
  auto response = makeHttpTransport()->send(requestTo(server.baseUrl() + "/hop/0"));
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message(), HasSubstr("stopped after 10 redirects"));
  EXPECT_TRUE(response.error().is(HttpFailure::tooManyRedirects));
  EXPECT_EQ(server.requests().size(), 11u);
}

TEST(HttpTransport, RedirectKeepsOrDropsTheBodyByStatus) {
  struct Case {
    int status;
    std::string method;
    std::string body;
  };
  for (const Case& c : {Case{302, "GET", ""}, Case{303, "GET", ""}, Case{307, "POST", "payload"},
                        Case{308, "POST", "payload"}}) {
    LoopbackServer server([&c](const RecordedRequest& request) {
      return request.path() == "/start" ? redirectTo("end", c.status) : reply("end");
    });
    HttpRequest request = requestTo(server.baseUrl() + "/start", "POST");
    request.body = "payload";
    request.headers = {{"Content-Type", "text/plain"}, {"Authorization", "Bearer t"}};
    auto response = makeHttpTransport()->send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << c.status;
    EXPECT_EQ(requests[1].target, "/end") << c.status;
    EXPECT_EQ(requests[1].method, c.method) << c.status;
    EXPECT_EQ(requests[1].body, c.body) << c.status;
    // Same host: credentials travel on.
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer t") << c.status;
  }
}

TEST(HttpTransport, CredentialsFollowARedirectOnlyWithinTheSameHost) {
  // The same host on another port, and another host.
  for (const std::string landingAddress : {"127.0.0.1", "127.0.0.2"}) {
    LoopbackServer landing([](const RecordedRequest&) { return reply("landed"); }, 0,
                           landingAddress);
    LoopbackServer start([&landing](const RecordedRequest&) {
      return redirectTo(landing.baseUrl() + "/land", 307);
    });
    HttpRequest request = requestTo(start.baseUrl() + "/start");
    request.headers = {{"Authorization", "Bearer secret-token"},
                       {"Cookie", "session=secret-cookie"},
                       {"X-Plain", "kept"}};
    auto response = makeHttpTransport()->send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->body, "landed");
    const auto received = landing.requests();
    ASSERT_EQ(received.size(), 1u) << landingAddress;
    const bool sameHost = landingAddress == "127.0.0.1";
    EXPECT_EQ(received[0].header("Authorization"), sameHost ? "Bearer secret-token" : "")
        << landingAddress;
    EXPECT_EQ(received[0].header("Cookie"), sameHost ? "session=secret-cookie" : "")
        << landingAddress;
    EXPECT_EQ(received[0].header("X-Plain"), "kept") << landingAddress;
  }
}

// A backend that answers the first request with a redirect and records the headers of
// each request it is given.
class RedirectOnceBackend final : public http::Backend {
 public:
  explicit RedirectOnceBackend(std::string location) : location_(std::move(location)) {}

  Result<http::ExchangeResult> exchange(const http::Exchange& exchange) override {
    sent.push_back(exchange.headers);
    http::ExchangeResult result;
    result.response.status = sent.size() == 1 ? 302 : 200;
    if (sent.size() == 1) result.response.headers = {{"Location", location_}};
    return result;
  }

  std::vector<std::vector<std::pair<std::string, std::string>>> sent;

 private:
  std::string location_;
};

// From https to plain http the credentials would cross the network in the clear: they go
// no further, even to the same host. Within one scheme, or up to https, they stay.
TEST(HttpTransport, CredentialsAreDroppedOnARedirectFromHttpsToHttp) {
  struct Case {
    std::string from, to;
    bool kept;
  };
  const Case cases[] = {
      {"https://127.0.0.1/start", "http://127.0.0.1/land", false},
      {"https://127.0.0.1:8443/start", "http://127.0.0.1:8443/land", false},
      {"https://127.0.0.1/start", "https://127.0.0.1/land", true},
      {"http://127.0.0.1/start", "http://127.0.0.1/land", true},
      {"http://127.0.0.1/start", "https://127.0.0.1/land", true},
  };
  const FakeEnvironment env;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    auto backend = std::make_unique<RedirectOnceBackend>(c.to);
    RedirectOnceBackend& recorded = *backend;
    auto transport = http::makeTransport(std::move(backend), env);
    HttpRequest request = requestTo(c.from);
    request.headers = {{"Authorization", "Bearer secret-token"},
                       {"Cookie", "session=secret-cookie"},
                       {"X-Plain", "kept"}};
    auto response = transport->send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    ASSERT_EQ(recorded.sent.size(), 2u);
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const Headers expected = c.kept ? request.headers : Headers{{"X-Plain", "kept"}};
    EXPECT_EQ(recorded.sent[1], expected);
  }
}

TEST(HttpTransport, RequestsInARowShareAConnectionUnlessABodyWasLeftUnread) {
  LoopbackServer server([](const RecordedRequest& request) {
    CannedResponse response = reply("page " + request.path(), request.path() == "/no" ? 401 : 200);
    response.keepAlive = true;
    return response;
  });
  auto transport = makeHttpTransport();
  for (const std::string path : {"/1", "/2", "/no", "/3"}) {
    HttpRequest request = requestTo(server.baseUrl() + path);
    request.readBody = [](int status) { return status == 200; };
    auto response = transport->send(request);
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->body, path == "/no" ? "" : "page " + path);
  }
  std::vector<int> connections;
  for (const RecordedRequest& request : server.requests()) {
    connections.push_back(request.connection);
  }
  // The unread body's connection is dropped: the next request needs a new one.
  EXPECT_THAT(connections, ElementsAre(1, 1, 1, 2));
}

TEST(HttpTransport, ReadsALargeBodyWhole) {
  std::string big(5 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 251);
  LoopbackServer server([&big](const RecordedRequest&) { return reply(big); });
  const HttpResponse response = get(server.baseUrl() + "/big");
  EXPECT_EQ(response.body.size(), big.size());
  EXPECT_TRUE(response.body == big);
}

TEST(HttpTransport, TruncatedBodyGivesThePartAndABodyError) {
  LoopbackServer server([](const RecordedRequest&) {
    CannedResponse response = reply("[{\"playlist_id\":\"abc\"}]");
    response.truncateBodyAt = 7;
    return response;
  });
  auto response = makeHttpTransport()->send(requestTo(server.baseUrl() + "/rows"));
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(response->body, "[{\"play");
  ASSERT_TRUE(response->bodyError.has_value());
  EXPECT_FALSE(response->bodyError->message().empty());
}

TEST(HttpTransport, NoResponseIsAFailureThatHidesTheQuery) {
  std::uint16_t closedPort = 0;
  {
    LoopbackServer server([](const RecordedRequest&) { return reply(""); });
    closedPort = server.port();
  }
  const std::string url =
      "http://127.0.0.1:" + std::to_string(closedPort) + "/rest/v1/playlists?apikey=secret-key";
  HttpRequest request = requestTo(url);
  request.headers = {{"Authorization", "Bearer tok"}};
  auto response = makeHttpTransport()->send(request);
  ASSERT_FALSE(response.has_value());
  EXPECT_THAT(response.error().message(), HasSubstr("/rest/v1/playlists"));
  EXPECT_THAT(response.error().message(), Not(HasSubstr("secret-key")));
  EXPECT_THAT(response.error().message(), Not(HasSubstr("tok")));
  EXPECT_TRUE(response.error().is(HttpFailure::unreachable));

  for (const std::string bad :
       {"no-scheme/path?apikey=secret-key", "ftp://127.0.0.1/x?apikey=secret-key"}) {
    auto failed = makeHttpTransport()->send(requestTo(bad));
    ASSERT_FALSE(failed.has_value()) << bad;
    EXPECT_THAT(failed.error().message(), Not(HasSubstr("secret-key")));
    EXPECT_TRUE(failed.error().is(HttpFailure::invalidRequest)) << bad;
  }
}

// Process-level tests start a server on the same fixed port again and again.
TEST(LoopbackServer, ServesOnAFixedPortRightAfterTheLastServerThere) {
  std::uint16_t port = 0;
  for (int round = 0; round < 3; ++round) {
    LoopbackServer server(
        [round](const RecordedRequest&) { return reply("round " + std::to_string(round)); }, port);
    port = server.port();
    EXPECT_EQ(get(server.baseUrl() + "/").body, "round " + std::to_string(round));
  }
}

TEST(HttpTransport, ManyThreadsSendAtOnce) {
  LoopbackServer server(
      [](const RecordedRequest& request) { return reply("echo " + request.target); });
  auto transport = makeHttpTransport();  // one client shared by every thread
  constexpr int kThreads = 12;
  constexpr int kEach = 5;
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string target = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto response = transport->send(requestTo(server.baseUrl() + target));
        if (!response) {
          failures[t] += response.error().message() + "\n";
        } else if (response->body != "echo " + target) {
          failures[t] += "wrong body for " + target + "\n";
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const std::string& failure : failures) EXPECT_EQ(failure, "");
  EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST(HttpTransport, SendsThroughTheProxyFromTheEnvironment) {
  LoopbackServer proxy([](const RecordedRequest&) { return reply("via proxy"); });
  FakeEnvironment env{{"HTTP_PROXY", proxy.baseUrl()}};
  auto transport = http::makeTransport(http::makeBackend({}), env);
  auto response = transport->send(requestTo("http://catalogue.invalid/rest/v1/playlists?apikey=k"));
  ASSERT_TRUE(response.has_value()) << response.error().message();
  EXPECT_EQ(response->body, "via proxy");
  const auto requests = proxy.requests();
  ASSERT_EQ(requests.size(), 1u);
  // The absolute form, with or without the default port.
  EXPECT_THAT(requests[0].target, AnyOf("http://catalogue.invalid/rest/v1/playlists?apikey=k",
                                        "http://catalogue.invalid:80/rest/v1/playlists?apikey=k"));
}

TEST(HttpProxy, ChoosesBySchemeAndHonoursExceptions) {
  struct Case {
    std::string url;
    std::map<std::string, std::string> env;
    std::string proxy;  // "direct", "system" or the proxy's address
  };
  const std::vector<Case> cases = {
      {"https://api.example.com/x", {{"HTTPS_PROXY", "proxy:3128"}}, "http://proxy:3128/"},
      {"https://api.example.com/x", {{"https_proxy", "http://p:1"}}, "http://p:1/"},
      {"http://api.example.com/x", {{"HTTP_PROXY", "http://p:1"}}, "http://p:1/"},
      {"https://api.example.com/x",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "direct"},
      {"https://example.com/x",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", ".example.com"}},
       "http://p:1/"},
      {"https://a.example.com/x",
       {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", " other.org , *.example.com"}},
       "direct"},
      {"https://notexample.com/x",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "example.com"}},
       "http://p:1/"},
      {"https://10.1.2.3/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "10.0.0.0/8"}}, "direct"},
      {"https://host:8443/x",
       {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "host:443"}},
       "http://p:1/"},
      {"https://host:8443/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "host:8443"}}, "direct"},
      {"https://any.org/x", {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "*"}}, "direct"},
      {"http://127.0.0.1:9/x", {{"HTTP_PROXY", "http://p:1"}}, "direct"},
      {"http://localhost/x", {{"HTTP_PROXY", "http://p:1"}}, "direct"},
      // No variable for the scheme: the system's setting, except for loopback and
      // NO_PROXY matches.
      {"https://api.example.com/x", {}, "system"},
      {"http://api.example.com/x", {{"HTTPS_PROXY", "http://p:1"}}, "system"},
      {"https://api.example.com/x", {{"HTTPS_PROXY", ""}}, "system"},
      {"https://api.example.com/x", {{"NO_PROXY", "example.com"}}, "direct"},
      {"http://127.0.0.1:9/x", {}, "direct"},
      {"http://[::1]:9/x", {}, "direct"},
      {"http://localhost/x", {}, "direct"},
  };
  for (const Case& c : cases) {
    FakeEnvironment env(c.env);
    auto url = http::parseUrl(c.url);
    ASSERT_TRUE(url.has_value()) << c.url;
    auto proxy = http::proxyFor(*url, env);
    ASSERT_TRUE(proxy.has_value()) << c.url << ": " << proxy.error().message();
    using Kind = http::ProxyChoice::Kind;
    const std::string chosen = proxy->kind == Kind::direct   ? "direct"
                               : proxy->kind == Kind::system ? "system"
                                                             : proxy->url.str();
    EXPECT_EQ(chosen, c.proxy) << c.url;
  }
}

TEST(HttpUrl, ResolvesRedirectLocations) {
  auto base = http::parseUrl("https://Host.example:8443/a/b/c?q=1#frag");
  ASSERT_TRUE(base.has_value());
  EXPECT_EQ(base->host, "host.example");
  EXPECT_EQ(base->target, "/a/b/c?q=1");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"d", "https://host.example:8443/a/b/d"},
      {"../d?x=y", "https://host.example:8443/a/d?x=y"},
      {"/top", "https://host.example:8443/top"},
      {"?only=query", "https://host.example:8443/a/b/c?only=query"},
      {"//other.org/p", "https://other.org:443/p"},
      {"http://plain.org", "http://plain.org:80/"},
      {"/with space/é", "https://host.example:8443/with%20space/%C3%A9"},
  };
  for (const auto& [reference, expected] : cases) {
    auto resolved = http::resolveUrl(*base, reference);
    ASSERT_TRUE(resolved.has_value()) << reference;
    EXPECT_EQ(resolved->str(), expected) << reference;
  }
}

}  // namespace
}  // namespace tunevane::net
