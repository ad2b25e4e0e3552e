// HTTP client: whole requests in, whole responses out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"

namespace tunevane::net {

// Why a request failed or its body broke off, where a caller may act on the reason. Other
// failures (TLS, a reset connection, a bad answer) carry no kind of their own.
enum class HttpFailure {
  invalidRequest,    // the address, its scheme or a header cannot be sent
  unreachable,       // the name did not resolve or the connection was refused
  stalled,           // nothing moved for the stall limit
  timedOut,          // the request ran past its time limit
  tooLarge,          // the body was longer than the request's limit
  tooManyRedirects,  // more than 10 redirects
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Asked with the status once the status line and headers have arrived: false leaves
  // the body unread (the connection is dropped, nothing waits for it). Unset: always read.
  std::function<bool(int status)> readBody;
  // A body longer than this is not read on: the connection is dropped and the response
  // keeps what arrived (at most this many bytes), with a body error of kind tooLarge.
  // 0: no limit.
  std::size_t maxBodyBytes = 0;
  // The whole request, redirects included, fails once it has taken this long, however
  // steadily its bytes arrive. Zero: only the stall limit applies.
  std::chrono::milliseconds timeLimit{0};
};

struct HttpResponse {
  int status = 0;
  // "404 Not Found": the code, a blank and the reason phrase the server sent; the standard
  // phrase when it sent none (HTTP/2).
  std::string statusText;
  // Response headers in the order received; names as the server sent them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;        // as much of the body as arrived
  // Set when the body broke off after the status line had arrived (of kind tooLarge when it
  // was longer than the request's maxBodyBytes).
  std::optional<Error> bodyError;

  // The value of the first header of that name (compared without letter case), if any.
  std::optional<std::string> header(std::string_view name) const;
};

// Seam: the real backends and test stand-ins. Follows up to 10 redirects, takes the
// proxy from HTTPS_PROXY / NO_PROXY (on Windows, the system's proxy setting when no
// variable applies), always verifies TLS. No time limit for a slow answer, but a request
// that receives nothing for the stall limit fails.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Fails only when no response arrived (connection, TLS, protocol, bad request).
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

struct HttpOptions {
  // A request that receives (or sends) no byte for this long fails: connecting, waiting for
  // the answer and reading the body alike.
  std::chrono::milliseconds stallTimeout = std::chrono::minutes(5);
};

// A new client (libcurl on POSIX, WinHTTP on Windows).
std::unique_ptr<HttpTransport> makeHttpTransport(const HttpOptions& options = {});

// "404 Not Found" for 404; a code without a known phrase gives the code alone.
std::string statusText(int code);

}  // namespace tunevane::net

namespace tunevane {
template <>
inline constexpr bool isErrorKind<net::HttpFailure> = true;
}  // namespace tunevane
