// HTTP backend on WinHTTP, a system DLL, so the program needs nothing beside it. Text is
// UTF-8 inside and UTF-16 only in the calls below.
#include "net/http_winhttp.h"  // first: the Windows headers

#include <algorithm>
#include <chrono>
#include <climits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/percent_encoding.h"
#include "net/http_backend.h"

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace tunevane::net::http {

namespace {

using platform::win32::narrow;
using platform::win32::widen;

// WinHTTP's own codes have their texts in winhttp.dll, not in the system table.
Error winHttpError(const WinHttpApi& api, std::string_view what, DWORD code = GetLastError()) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    std::string text = platform::win32::systemMessage(code, api.module);
    if (text.empty()) {
      switch (code) {
        case ERROR_WINHTTP_TIMEOUT:
          text = "the operation timed out";
          break;
        case ERROR_WINHTTP_NAME_NOT_RESOLVED:
          text = "the server name could not be resolved";
          break;
        case ERROR_WINHTTP_CANNOT_CONNECT:
          text = "a connection with the server could not be established";
          break;
        case ERROR_WINHTTP_CONNECTION_ERROR:
          text = "the connection with the server was reset or ended";
          break;
        case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
          text = "the server response could not be parsed";
          break;
        case ERROR_WINHTTP_SECURE_FAILURE:
          text = "a secure connection could not be established";
          break;
        case ERROR_WINHTTP_INVALID_URL:
          text = "the URL is invalid";
          break;
        default:
          text = "WinHTTP error " + std::to_string(code);
          break;
      }
    }
    ErrorCode kind;
    if (code == ERROR_WINHTTP_NAME_NOT_RESOLVED || code == ERROR_WINHTTP_CANNOT_CONNECT) {
      kind = HttpFailure::unreachable;
    } else if (code == ERROR_WINHTTP_INVALID_URL || code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME) {
      kind = HttpFailure::invalidRequest;
    }
    return Error::fromSystem(std::string(what) + ": " + text, static_cast<long>(code), kind);
  }
  return platform::win32::lastError(what, code);
}

struct HandleCloser {
  const WinHttpApi* api = nullptr;
  void operator()(void* handle) const { api->CloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool setOption(const WinHttpApi& api, HINTERNET handle, DWORD option, DWORD value) {
  return api.SetOption(handle, option, &value, sizeof value) != FALSE;
}

bool setTextOption(const WinHttpApi& api, HINTERNET handle, DWORD option,
                   const std::wstring& value) {
  return api.SetOption(handle, option, const_cast<wchar_t*>(value.c_str()),
                       static_cast<DWORD>(value.size())) != FALSE;
}

std::string queryHeader(const WinHttpApi& api, HINTERNET request, DWORD query) {
  DWORD size = 0;
  api.QueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                   WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!api.QueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                        WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(size / sizeof(wchar_t));
  return narrow(value);
}

// The header block as received ("HTTP/1.1 200 OK\r\nName: value\r\n...") into name/value
// pairs in order; the status line is skipped.
std::vector<std::pair<std::string, std::string>> parseHeaderBlock(std::string_view block) {
  std::vector<std::pair<std::string, std::string>> headers;
  bool statusLine = true;
  while (!block.empty()) {
    const std::size_t end = block.find('\n');
    const std::string_view line = block.substr(0, end);
    block = end == std::string_view::npos ? std::string_view() : block.substr(end + 1);
    if (statusLine) {
      statusLine = false;
      continue;
    }
    if (trimAsciiBlanks(line).empty()) continue;
    if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
      headers.back().second += ' ';
      headers.back().second += trimAsciiBlanks(line);
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      headers.emplace_back(std::string(line.substr(0, colon)),
                           std::string(trimAsciiBlanks(line.substr(colon + 1))));
    }
  }
  return headers;
}

// WinHTTP takes its time limits in milliseconds as an int.
int milliseconds(std::chrono::milliseconds limit) {
  return static_cast<int>(std::clamp<long long>(limit.count(), 1, INT_MAX));
}

// A session for each proxy choice in use (usually just the direct one): a proxy given to
// the session is honoured everywhere, one set on a single request is not.
class Sessions {
 public:
  explicit Sessions(std::chrono::milliseconds stallTimeout) : stallTimeout_(stallTimeout) {}

  Result<HINTERNET> forProxy(const WinHttpApi& api, const ProxyChoice& proxy) {
    using Kind = ProxyChoice::Kind;
    const std::string key = proxy.kind == Kind::named    ? proxy.url.hostAndPort()
                            : proxy.kind == Kind::system ? std::string("(system)")
                                                         : std::string();
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(key); it != sessions_.end()) return it->second.get();
    Handle session(open(api, proxy), HandleCloser{&api});
    if (!session) return fail(winHttpError(api, "WinHttpOpen"));
    HINTERNET h = session.get();
    // No limit for name resolution (the resolver has its own); connecting, sending and
    // each wait for data end after the stall limit without a byte moving.
    const int stall = milliseconds(stallTimeout_);
    api.SetTimeouts(h, 0, stall, stall, stall);
    setOption(api, h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(stall));
    setOption(api, h, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    if (!setOption(api, h, WINHTTP_OPTION_SECURE_PROTOCOLS,
                   WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3)) {
      setOption(api, h, WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
    }
    sessions_.emplace(key, std::move(session));
    return h;
  }

 private:
  static HINTERNET open(const WinHttpApi& api, const ProxyChoice& proxy) {
    switch (proxy.kind) {
      case ProxyChoice::Kind::named:
        return api.Open(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                        widen(proxy.url.hostAndPort()).c_str(), WINHTTP_NO_PROXY_BYPASS, 0);
      case ProxyChoice::Kind::system:
        // The user's proxy setting, automatic configuration included (Windows 8.1 and
        // later); older systems refuse that type and get the machine-wide WinHTTP setting.
        if (HINTERNET session = api.Open(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                         WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
          return session;
        }
        return api.Open(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                        WINHTTP_NO_PROXY_BYPASS, 0);
      case ProxyChoice::Kind::direct:
        break;
    }
    return api.Open(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0);
  }

  const std::chrono::milliseconds stallTimeout_;
  std::mutex mutex_;
  std::map<std::string, Handle> sessions_;
};

class WinHttpBackend final : public Backend {
 public:
  // `api`: the functions to call; none: the system's, loaded at the first exchange.
  WinHttpBackend(const HttpOptions& options, const WinHttpApi* api)
      : options_(options), api_(api), sessions_(options.stallTimeout) {}

  Result<ExchangeResult> exchange(const Exchange& exchange) override {
    auto loaded = api_ != nullptr ? Result<const WinHttpApi*>(api_) : winHttp();
    if (!loaded) return fail(loaded.error());
    const WinHttpApi& api = **loaded;
    const ProxyChoice& proxy = exchange.proxy;
    if (proxy.kind == ProxyChoice::Kind::named && proxy.url.scheme != "http") {
      return fail("proxy scheme \"" + proxy.url.scheme + "\" is not supported here");
    }
    auto session = sessions_.forProxy(api, proxy);
    if (!session) return fail(session.error());
    const Url& url = exchange.url;

    Handle connection(api.Connect(*session, widen(url.host).c_str(), url.port, 0),
                      HandleCloser{&api});
    if (!connection) return fail(winHttpError(api, "WinHttpConnect"));

    // The target is already percent-encoded: send it as it is.
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (url.scheme == "https") flags |= WINHTTP_FLAG_SECURE;
    Handle request(api.OpenRequest(connection.get(), widen(exchange.method).c_str(),
                                   widen(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                   WINHTTP_DEFAULT_ACCEPT_TYPES, flags),
                   HandleCloser{&api});
    if (!request) return fail(winHttpError(api, "WinHttpOpenRequest"));
    HINTERNET h = request.get();

    // Redirects are followed one level up, by rules shared with the other backend.
    setOption(api, h, WINHTTP_OPTION_DISABLE_FEATURE,
              WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES);
    if (proxy.kind == ProxyChoice::Kind::named) {
      if (auto credentials = setProxyCredentials(api, h, proxy.url); !credentials) {
        return fail(credentials.error());
      }
    }
    const bool proxyMayUseUserLogOn = answersProxyWithUserLogOn(proxy);

    std::wstring headers;
    for (const auto& [name, value] : exchange.headers)
      headers += widen(name + ": " + value + "\r\n");
    if (!headers.empty() &&
        !api.AddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                               WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail(winHttpError(api, "adding the request headers"));
    }

    // A request with a time limit waits for no single step longer than what is left of it.
    Limits limits{exchange.maxBodyBytes, exchange.timeLimit, exchange.deadline};
    if (limits.deadline != Clock::time_point::max()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          limits.deadline - Clock::now());
      if (left.count() <= 0) return fail(timeLimitError(limits.timeLimit));
      const int wait = milliseconds(std::min(left, options_.stallTimeout));
      api.SetTimeouts(h, 0, wait, wait, wait);
      setOption(api, h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(wait));
    }

    const std::string& body = exchange.body;
    const auto bodySize = static_cast<DWORD>(body.size());
    void* bodyData = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    DWORD status = 0;
    for (bool answered = false;; answered = true) {
      if (!api.SendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, bodyData, bodySize, bodySize, 0)) {
        return fail(failure(api, "sending the request", limits));
      }
      if (!api.ReceiveResponse(h, nullptr)) {
        return fail(failure(api, "receiving the response", limits));
      }
      status = statusOf(api, h);
      // A 407 that WinHTTP did not answer by itself is answered once with the user's own
      // log-on, where the proxy offers a scheme that can carry it.
      if (status != 407 || answered || !proxyMayUseUserLogOn || !offerUserLogOn(api, h)) break;
    }

    ExchangeResult result;
    result.response.status = static_cast<int>(status);
    result.response.headers = parseHeaderBlock(queryHeader(api, h, WINHTTP_QUERY_RAW_HEADERS_CRLF));
    result.reason = std::string(trimAsciiBlanks(queryHeader(api, h, WINHTTP_QUERY_STATUS_TEXT)));
    // Not wanted: closing the request handle drops the connection without reading on.
    if (exchange.readBody && !exchange.readBody(result.response)) return result;
    readBody(api, h, exchange.method, limits, result.response);
    return result;
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    std::size_t maxBody = 0;  // 0: none
    std::chrono::milliseconds timeLimit{0};
    Clock::time_point deadline = Clock::time_point::max();

    bool pastDeadline() const { return Clock::now() >= deadline; }
  };

  // A time-out here means that nothing moved for the stall limit, or that the request's own
  // time limit ran out. Windows gives WinHTTP's own code; Wine passes the socket's on.
  Error failure(const WinHttpApi& api, std::string_view what, const Limits& limits,
                DWORD code = GetLastError()) const {
    if (code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT) {
      return Error::wrap(std::string(what) + ": ", limits.pastDeadline()
                                                       ? timeLimitError(limits.timeLimit)
                                                       : stallError(options_.stallTimeout));
    }
    return winHttpError(api, what, code);
  }

  // The proxy may be given the user's log-on: a proxy is in use and the address of a
  // named one carries no credentials of its own.
  static bool answersProxyWithUserLogOn(const ProxyChoice& proxy) {
    if (proxy.kind == ProxyChoice::Kind::direct) return false;
    return proxy.kind == ProxyChoice::Kind::system || proxy.url.userinfo.empty();
  }

  static DWORD statusOf(const WinHttpApi& api, HINTERNET request) {
    DWORD status = 0;
    DWORD size = sizeof status;
    api.QueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                     WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    return status;
  }

  // Sets the logged-on user's credentials (no name, no password) for the proxy's
  // Negotiate or NTLM scheme, as browsers give them; false when the proxy offers neither.
  // WinHTTP sends them only where its log-on policy allows, by default to intranet hosts
  // alone, so the policy is lowered too, and only now, for the resend: with it lowered
  // from the start a server's own NTLM challenge would get the user's log-on as well.
  static bool offerUserLogOn(const WinHttpApi& api, HINTERNET request) {
    DWORD supported = 0;
    DWORD first = 0;
    DWORD target = 0;
    if (!api.QueryAuthSchemes(request, &supported, &first, &target)) return false;
    if (target != WINHTTP_AUTH_TARGET_PROXY) return false;
    const DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0 ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                         : (supported & WINHTTP_AUTH_SCHEME_NTLM) != 0    ? WINHTTP_AUTH_SCHEME_NTLM
                                                                          : 0;
    if (scheme == 0) return false;
    if (!api.SetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, scheme, nullptr, nullptr,
                            nullptr)) {
      return false;
    }
    // Refused, the default policy stays, under which an intranet proxy still gets them.
    setOption(api, request, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_LOW);
    return true;
  }

  static Status setProxyCredentials(const WinHttpApi& api, HINTERNET request, const Url& proxy) {
    if (proxy.userinfo.empty()) return {};
    const std::size_t colon = proxy.userinfo.find(':');
    const std::string user = percentDecode(proxy.userinfo.substr(0, colon));
    const std::string password = colon == std::string::npos
                                     ? std::string()
                                     : percentDecode(proxy.userinfo.substr(colon + 1));
    if (!setTextOption(api, request, WINHTTP_OPTION_PROXY_USERNAME, widen(user)) ||
        !setTextOption(api, request, WINHTTP_OPTION_PROXY_PASSWORD, widen(password))) {
      return fail(winHttpError(api, "setting the proxy credentials"));
    }
    return {};
  }

  // Reads to the end, waiting for each piece as it comes, so that the stall limit counts
  // from the last byte received. WinHTTP may report a connection closed early as a plain
  // end of data, so the announced length is checked as well.
  // A body longer than the limit is not read on (announced so, not read at all): closing the
  // request handle drops the connection.
  void readBody(const WinHttpApi& api, HINTERNET request, const std::string& method,
                const Limits& limits, HttpResponse& response) const {
    const auto tooLarge = [&] {
      response.bodyError = Error::wrap("reading the response body: ", tooLargeError(limits.maxBody));
    };
    const bool bodyless =
        method == "HEAD" || response.status < 200 || response.status == 204 || response.status == 304;
    const std::string length =
        bodyless ? std::string() : queryHeader(api, request, WINHTTP_QUERY_CONTENT_LENGTH);
    unsigned long long expected = 0;
    bool announced = false;
    try {
      if (!length.empty()) {
        expected = std::stoull(length);
        announced = true;
      }
    } catch (const std::exception&) {
    }
    if (announced && limits.maxBody > 0 && expected > limits.maxBody) return tooLarge();
    std::string buffer;
    while (true) {
      if (limits.pastDeadline()) {
        response.bodyError =
            Error::wrap("reading the response body: ", timeLimitError(limits.timeLimit));
        return;
      }
      DWORD available = 0;
      if (!api.QueryDataAvailable(request, &available)) {
        response.bodyError = failure(api, "reading the response body", limits);
        return;
      }
      if (available == 0) break;
      buffer.resize(std::min<DWORD>(available, 1024 * 1024));
      DWORD read = 0;
      if (!api.ReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        response.bodyError = failure(api, "reading the response body", limits);
        return;
      }
      if (read == 0) break;
      if (limits.maxBody > 0 && read > limits.maxBody - response.body.size()) return tooLarge();
      response.body.append(buffer.data(), read);
    }
    if (!announced) return;
    if (response.body.size() < expected) {
      response.bodyError = Error("reading the response body: the connection closed after " +
                                 std::to_string(response.body.size()) + " of " + length + " bytes");
    }
  }

  const HttpOptions options_;
  const WinHttpApi* const api_;
  Sessions sessions_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend(const HttpOptions& options) {
  return std::make_unique<WinHttpBackend>(options, nullptr);
}

std::unique_ptr<Backend> makeWinHttpBackend(const HttpOptions& options, const WinHttpApi& api) {
  return std::make_unique<WinHttpBackend>(options, &api);
}

}  // namespace tunevane::net::http
