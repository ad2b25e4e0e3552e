// What each platform's HTTP code provides: one request, one response, no redirects
// followed. The redirect rules, proxy choice and error wording sit above it and are shared.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "net/http.h"
#include "net/http_proxy.h"
#include "net/http_url.h"
#include "platform/env.h"

namespace tunevane::net::http {

struct Exchange {
  const std::string& method;
  const Url& url;  // http or https, no credentials
  const std::vector<std::pair<std::string, std::string>>& headers;
  const std::string& body;
  const ProxyChoice& proxy;
  // Asked once, with the final status and headers (body still empty): false leaves the body
  // unread and drops the connection.
  const std::function<bool(const HttpResponse& head)>& readBody;
  // The request's limits (HttpRequest): the body's size, and the time it may take, ending
  // at `deadline`.
  std::size_t maxBodyBytes = 0;
  std::chrono::milliseconds timeLimit{0};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

struct ExchangeResult {
  HttpResponse response;  // statusText left empty
  std::string reason;     // the reason phrase as the server sent it; empty when none
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Fails only when no status line and headers arrived. Messages name neither the address
  // nor the headers; the caller adds a safe form of the address.
  virtual Result<ExchangeResult> exchange(const Exchange& exchange) = 0;
};

// The platform's backend (libcurl on POSIX, WinHTTP on Windows).
std::unique_ptr<Backend> makeBackend(const HttpOptions& options);

// The failures every platform reports alike, with their kinds: a request that received
// nothing for `limit` ("no data received for 5 minutes"), one that ran past its time
// limit ("no complete answer within 1 minute"), a body larger than its limit ("the body is
// too large: more than 4194304 bytes").
Error stallError(std::chrono::milliseconds limit);
Error timeLimitError(std::chrono::milliseconds limit);
Error tooLargeError(std::size_t limit);

// A client on `backend` that follows redirects and takes its proxy from `env`, which must
// outlive it.
std::unique_ptr<HttpTransport> makeTransport(std::unique_ptr<Backend> backend,
                                             const platform::Environment& env);

}  // namespace tunevane::net::http
