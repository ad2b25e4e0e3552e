// HTTP backend on WinHTTP, a system DLL, so the program needs nothing beside it. Text is
// UTF-8 inside and UTF-16 only in the calls below.
// clang-format off
#include "platform/windows_support.h"  // first: winhttp.h needs the Windows types
#include <winhttp.h>
// clang-format on

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http_backend.h"

#ifndef WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3
#define WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 0x00002000
#endif

namespace tunevane::platform::http {

namespace {

using win32::narrow;
using win32::widen;

// WinHTTP's own codes have their texts in winhttp.dll, not in the system table.
Error winHttpError(std::string_view what, DWORD code = GetLastError()) {
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
            FORMAT_MESSAGE_IGNORE_INSERTS,
        GetModuleHandleW(L"winhttp.dll"), code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, length));
    if (buffer != nullptr) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' ||
                             text.back() == '.')) {
      text.pop_back();
    }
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
    return Error(std::string(what) + ": " + text);
  }
  return win32::lastError(what, code);
}

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool setOption(HINTERNET handle, DWORD option, DWORD value) {
  return WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

bool setTextOption(HINTERNET handle, DWORD option, const std::wstring& value) {
  return WinHttpSetOption(handle, option, const_cast<wchar_t*>(value.c_str()),
                          static_cast<DWORD>(value.size())) != FALSE;
}

std::string queryHeader(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return {};
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return {};
  }
  value.resize(size / sizeof(wchar_t));
  return narrow(value);
}

// A session for each proxy in use (usually just the direct one): a proxy given to the
// session is honoured everywhere, one set on a single request is not.
class Sessions {
 public:
  Result<HINTERNET> forProxy(const std::optional<Url>& proxy) {
    const std::string key = proxy ? proxy->hostAndPort() : std::string();
    std::lock_guard lock(mutex_);
    if (auto it = sessions_.find(key); it != sessions_.end()) return it->second.get();
    const std::wstring name = widen(key);
    Handle session(proxy ? WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NAMED_PROXY, name.c_str(),
                                       WINHTTP_NO_PROXY_BYPASS, 0)
                         : WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                       WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return fail(winHttpError("WinHttpOpen"));
    HINTERNET h = session.get();
    // 0: wait without limit for name resolution, connecting, sending and receiving.
    WinHttpSetTimeouts(h, 0, 0, 0, 0);
    setOption(h, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
    if (!setOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS,
                   WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3)) {
      setOption(h, WINHTTP_OPTION_SECURE_PROTOCOLS, WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2);
    }
    sessions_.emplace(key, std::move(session));
    return h;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Handle> sessions_;
};

class WinHttpBackend final : public Backend {
 public:
  Result<ExchangeResult> exchange(const Exchange& exchange) override {
    if (exchange.proxy && exchange.proxy->scheme != "http") {
      return fail("proxy scheme \"" + exchange.proxy->scheme + "\" is not supported here");
    }
    auto session = sessions_.forProxy(exchange.proxy);
    if (!session) return fail(session.error());
    const Url& url = exchange.url;

    Handle connection(WinHttpConnect(*session, widen(url.host).c_str(), url.port, 0));
    if (!connection) return fail(winHttpError("WinHttpConnect"));

    // The target is already percent-encoded: send it as it is.
    DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY;
    if (url.scheme == "https") flags |= WINHTTP_FLAG_SECURE;
    Handle request(WinHttpOpenRequest(connection.get(), widen(exchange.method).c_str(),
                                      widen(url.target).c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!request) return fail(winHttpError("WinHttpOpenRequest"));
    HINTERNET h = request.get();

    // Redirects are followed one level up, by rules shared with the other backend.
    setOption(h, WINHTTP_OPTION_DISABLE_FEATURE,
              WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES);
    if (auto credentials = setProxyCredentials(h, exchange.proxy); !credentials) {
      return fail(credentials.error());
    }

    std::wstring headers;
    for (const auto& [name, value] : exchange.headers)
      headers += widen(name + ": " + value + "\r\n");
    if (!headers.empty() &&
        !WinHttpAddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD)) {
      return fail(winHttpError("adding the request headers"));
    }

    const std::string& body = exchange.body;
    const auto bodySize = static_cast<DWORD>(body.size());
    void* bodyData = body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(body.data());
    if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, bodyData, bodySize, bodySize, 0)) {
      return fail(winHttpError("sending the request"));
    }
    if (!WinHttpReceiveResponse(h, nullptr)) return fail(winHttpError("receiving the response"));

    ExchangeResult result;
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    result.response.status = static_cast<int>(status);
    result.location = queryHeader(h, WINHTTP_QUERY_LOCATION);
    readBody(h, exchange.method, result.response);
    return result;
  }

 private:
  static Status setProxyCredentials(HINTERNET request, const std::optional<Url>& proxy) {
    if (!proxy || proxy->userinfo.empty()) return {};
    const std::size_t colon = proxy->userinfo.find(':');
    const std::string user = percentDecode(proxy->userinfo.substr(0, colon));
    const std::string password = colon == std::string::npos
                                     ? std::string()
                                     : percentDecode(proxy->userinfo.substr(colon + 1));
    if (!setTextOption(request, WINHTTP_OPTION_PROXY_USERNAME, widen(user)) ||
        !setTextOption(request, WINHTTP_OPTION_PROXY_PASSWORD, widen(password))) {
      return fail(winHttpError("setting the proxy credentials"));
    }
    return {};
  }

  // Reads to the end. WinHTTP may report a connection closed early as a plain end of data,
  // so the announced length is checked as well.
  static void readBody(HINTERNET request, const std::string& method, HttpResponse& response) {
    std::string buffer(64 * 1024, '\0');
    while (true) {
      DWORD read = 0;
      if (!WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read)) {
        response.bodyError = winHttpError("reading the response body");
        return;
      }
      if (read == 0) break;
      response.body.append(buffer.data(), read);
    }
    const int status = response.status;
    if (method == "HEAD" || status < 200 || status == 204 || status == 304) return;
    const std::string length = queryHeader(request, WINHTTP_QUERY_CONTENT_LENGTH);
    if (length.empty()) return;
    unsigned long long expected = 0;
    try {
      expected = std::stoull(length);
    } catch (const std::exception&) {
      return;
    }
    if (response.body.size() < expected) {
      response.bodyError = Error("reading the response body: the connection closed after " +
                                 std::to_string(response.body.size()) + " of " + length + " bytes");
    }
  }

  Sessions sessions_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend() { return std::make_unique<WinHttpBackend>(); }

}  // namespace tunevane::platform::http
