// When WinHTTP gets the user's own log-on: only for a proxy's 407 that offers Negotiate or
// NTLM, only once, and never for a server or a proxy with credentials of its own. Wine has
// no NTLM to show it on the wire, so the WinHTTP calls themselves are watched.
#include "net/http_winhttp.h"  // first: the Windows headers

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "support/fake_environment.h"
#include "support/loopback_server.h"

namespace tunevane::net::http {
namespace {

using testing::CannedResponse;
using testing::FakeEnvironment;
using testing::LoopbackServer;
using testing::RecordedRequest;

// The calls that decide who gets credentials, in order, as text.
struct CallLog {
  std::mutex lock;
  std::vector<std::string> calls;
  const WinHttpApi* real = nullptr;
};

CallLog& callLog() {
  static CallLog log;
  return log;
}

void record(std::string call) {
  std::lock_guard guard(callLog().lock);
  callLog().calls.push_back(std::move(call));
}

std::string schemeName(DWORD scheme) {
  switch (scheme) {
    case WINHTTP_AUTH_SCHEME_NEGOTIATE: return "Negotiate";
    case WINHTTP_AUTH_SCHEME_NTLM: return "NTLM";
    case WINHTTP_AUTH_SCHEME_BASIC: return "Basic";
    default: return std::to_string(scheme);
  }
}

BOOL WINAPI watchedSend(HINTERNET request, LPCWSTR headers, DWORD headersLength, LPVOID data,
                        DWORD dataLength, DWORD totalLength, DWORD_PTR context) {
  record("send");
  return callLog().real->SendRequest(request, headers, headersLength, data, dataLength,
                                     totalLength, context);
}

BOOL WINAPI watchedSetCredentials(HINTERNET request, DWORD target, DWORD scheme, LPCWSTR user,
                                  LPCWSTR password, LPVOID params) {
  record(std::string(target == WINHTTP_AUTH_TARGET_PROXY ? "proxy" : "server") + " " +
         schemeName(scheme) +
         (user == nullptr && password == nullptr ? " user's log-on" : " named credentials"));
  return callLog().real->SetCredentials(request, target, scheme, user, password, params);
}

BOOL WINAPI watchedSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  if (option == WINHTTP_OPTION_AUTOLOGON_POLICY) {
    const DWORD level = *static_cast<const DWORD*>(buffer);
    record("log-on policy " + (level == WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW
                                   ? std::string("low")
                                   : std::to_string(level)));
  } else if (option == WINHTTP_OPTION_PROXY_USERNAME) {
    const std::wstring_view name(static_cast<const wchar_t*>(buffer), length);
    record("proxy name " + platform::win32::narrow(name));
  }
  return callLog().real->SetOption(handle, option, buffer, length);
}

// A stand-in that answers in turn with `answers`, the last one for every request after.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::vector<CannedResponse> answers)
      : answers_(std::move(answers)), server_([this](const RecordedRequest&) {
          const std::size_t turn = std::min<std::size_t>(next_++, answers_.size() - 1);
          return answers_[turn];
        }) {}
  LoopbackServer& server() { return server_; }

 private:
  const std::vector<CannedResponse> answers_;
  std::atomic<std::size_t> next_{0};
  LoopbackServer server_;
};

CannedResponse answer(int status, std::vector<std::pair<std::string, std::string>> headers = {}) {
  CannedResponse response;
  response.status = status;
  response.headers = std::move(headers);
  response.body = "answer " + std::to_string(status);
  return response;
}

CannedResponse proxyRefusal(std::vector<std::string> schemes) {
  std::vector<std::pair<std::string, std::string>> headers;
  for (std::string& scheme : schemes) headers.emplace_back("Proxy-Authenticate", std::move(scheme));
  return answer(407, std::move(headers));
}

TEST(HttpUserLogOn, OnlyAProxysNegotiateOrNtlmRefusalGetsItOnce) {
  auto real = winHttp();
  ASSERT_TRUE(real.has_value()) << real.error().message();
  callLog().real = *real;
  WinHttpApi watched = **real;
  watched.SendRequest = watchedSend;
  watched.SetCredentials = watchedSetCredentials;
  watched.SetOption = watchedSetOption;

  const CannedResponse ok = answer(200);
  const CannedResponse serverChallenge = answer(401, {{"WWW-Authenticate", "NTLM"}});
  const std::vector<std::string> resent = {"send", "proxy NTLM user's log-on",
                                           "log-on policy low", "send"};
  struct Case {
    std::string what;
    // How the stand-in is reached: "proxy", "proxy with credentials" or "direct".
    std::string route;
    std::vector<CannedResponse> answers;
    int status;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"a proxy offering NTLM", "proxy", {proxyRefusal({"NTLM"}), ok}, 200, resent},
      {"a proxy offering Negotiate",
       "proxy",
       {proxyRefusal({"Negotiate"}), ok},
       200,
       {"send", "proxy Negotiate user's log-on", "log-on policy low", "send"}},
      {"a proxy offering Basic, NTLM and Negotiate",
       "proxy",
       {proxyRefusal({"Basic realm=\"proxy\"", "NTLM", "Negotiate"}), ok},
       200,
       {"send", "proxy Negotiate user's log-on", "log-on policy low", "send"}},
      {"a proxy that refuses again", "proxy", {proxyRefusal({"NTLM"})}, 407, resent},
      {"a proxy offering Basic only",
       "proxy",
       {proxyRefusal({"Basic realm=\"proxy\""}), ok},
       407,
       {"send"}},
      {"a server's challenge through a proxy", "proxy", {serverChallenge, ok}, 401, {"send"}},
      {"a proxy with credentials of its own",
       "proxy with credentials",
       {proxyRefusal({"NTLM"}), ok},
       407,
       {"proxy name dj", "send"}},
      {"a server's challenge", "direct", {serverChallenge, ok}, 401, {"send"}},
      {"a proxy's refusal from a server reached directly",
       "direct",
       {proxyRefusal({"NTLM"}), ok},
       407,
       {"send"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedServer standIn(c.answers);
    const std::string address = standIn.server().baseUrl().substr(std::string("http://").size());
    FakeEnvironment env;
    std::string url = "http://catalogue.invalid/rest/v1/playlists";
    if (c.route == "direct") {
      url = standIn.server().baseUrl() + "/rest/v1/playlists";
    } else {
      (void)env.set("HTTP_PROXY", c.route == "proxy" ? address : "http://dj:secret@" + address);
    }
    callLog().calls.clear();
    auto transport = makeTransport(makeWinHttpBackend({}, watched), env);
    HttpRequest request;
    request.url = url;
    Result<HttpResponse> response = fail("not sent");
    // A refusal answered again and again never ends by itself: the stand-in is stopped.
    ASSERT_TRUE(testing::finishesWithin(std::chrono::seconds(20), standIn.server(),
                                        [&] { response = transport->send(request); }))
        << "still sending";
    ASSERT_TRUE(response.has_value()) << response.error().message();
    EXPECT_EQ(response->status, c.status);
    EXPECT_EQ(callLog().calls, c.calls);
  }
}

}  // namespace
}  // namespace tunevane::net::http
