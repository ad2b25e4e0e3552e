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

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Asked with the status once the status line and headers have arrived: false leaves
  // the body unread (the connection is dropped, nothing waits for it). Unset: always read.
  std::function<bool(int status)> readBody;
  // A body longer than this is not read on: the connection is dropped and the response
  // keeps what arrived (at most this many bytes), with a "too large" body error. 0: no limit.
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
  // Set when the body broke off after the status line had arrived.
  std::optional<Error> bodyError;
  // The body was longer than the request's maxBodyBytes (bodyError says so too).
  bool bodyTooLarge = false;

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
