// HTTP client: whole requests in, whole responses out.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"

namespace tunevane::platform {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Asked with the status once the status line and headers have arrived: false leaves
  // the body unread (the connection is dropped, nothing waits for it). Unset: always read.
  std::function<bool(int status)> readBody;
};

struct HttpResponse {
  int status = 0;
  std::string statusText;  // "404 Not Found": the code, a blank, the reason phrase
  // Response headers in the order received; names as the server sent them.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;        // as much of the body as arrived
  // Set when the body broke off after the status line had arrived.
  std::optional<Error> bodyError;
};

// Seam: the real backends and test stand-ins. Follows up to 10 redirects, takes the
// proxy from HTTPS_PROXY / NO_PROXY, sets no time limit, always verifies TLS.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Fails only when no response arrived (connection, TLS, protocol, bad request).
  virtual Result<HttpResponse> send(const HttpRequest& request) = 0;
};

// A new client with default settings (libcurl on POSIX, WinHTTP on Windows).
std::unique_ptr<HttpTransport> makeHttpTransport();

// "404 Not Found" for 404; a code without a known phrase gives the code alone.
std::string statusText(int code);

}  // namespace tunevane::platform
