// The client every caller gets: redirect rules, proxy choice and error wording shared by
// both platform backends.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "net/http.h"
#include "net/http_backend.h"
#include "net/http_proxy.h"

namespace tunevane::net {

namespace http {

namespace {

bool sameName(std::string_view a, std::string_view b) { return equalsIgnoringAsciiCase(a, b); }

constexpr int kMaxRedirects = 10;

// Credentials go only to the first request's host and its subdomains.
bool isDomainOrSubdomain(const std::string& host, const std::string& parent) {
  return host == parent || host.ends_with("." + parent);
}

void dropHeaders(std::vector<std::pair<std::string, std::string>>& headers,
                 std::initializer_list<std::string_view> names) {
  std::erase_if(headers, [&](const auto& header) {
    return std::ranges::any_of(names,
                               [&](std::string_view name) { return sameName(header.first, name); });
  });
}

Status checkRequestUrl(const Url& url) {
  if (url.scheme != "http" && url.scheme != "https") {
    return fail("unsupported protocol scheme \"" + url.scheme + "\"");
  }
  if (!url.userinfo.empty()) return fail("credentials in the URL are not supported");
  return {};
}

bool isTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Rejects what would break the request apart. Values are never repeated: they can hold
// credentials.
Status checkHeaders(const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty() || !std::ranges::all_of(name, isTokenChar)) {
      return fail("invalid header field name");
    }
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
      return fail("invalid header field value for \"" + name + "\"");
    }
  }
  return {};
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string plural(long long count, const char* unit) {
  return std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

class RedirectingTransport final : public HttpTransport {
 public:
  RedirectingTransport(std::unique_ptr<Backend> backend, const platform::Environment& env)
      : backend_(std::move(backend)), env_(env) {}

  Result<HttpResponse> send(const HttpRequest& request) override {
    std::string method = request.method.empty() ? "GET" : request.method;
    auto parsed = parseUrl(request.url);
    if (!parsed) {
      return fail(Error::wrap(method + " request: ", parsed.error(), HttpFailure::invalidRequest));
    }
    Url url = std::move(*parsed);
    const std::string firstHost = url.host;
    if (auto valid = checkHeaders(request.headers); !valid) {
      return fail(Error::wrap(method + " " + url.redacted() + ": ", valid.error(),
                              HttpFailure::invalidRequest));
    }
    auto headers = request.headers;
    std::string body = request.body;

    // A redirect that will be followed has nothing worth reading; the final answer's body is
    // read when the caller wants it.
    const std::function<bool(const HttpResponse&)> readBody = [&](const HttpResponse& head) {
      if (isRedirect(head.status) && head.header("Location")) return false;
      return !request.readBody || request.readBody(head.status);
    };

    const auto deadline = request.timeLimit.count() > 0
                              ? std::chrono::steady_clock::now() + request.timeLimit
                              : std::chrono::steady_clock::time_point::max();
    for (int redirects = 0;; ++redirects) {
      // Only the scheme, host, port and path: the query can carry an API key.
      const std::string where = method + " " + url.redacted() + ": ";
      if (auto valid = checkRequestUrl(url); !valid) {
        return fail(Error::wrap(where, valid.error(), HttpFailure::invalidRequest));
      }
      auto proxy = proxyFor(url, env_);
      if (!proxy) return fail(Error::wrap(where, proxy.error()));

      auto result = backend_->exchange(Exchange{method, url, headers, body, *proxy, readBody,
                                                request.maxBodyBytes, request.timeLimit,
                                                deadline});
      if (!result) return fail(Error::wrap(where, result.error()));

      HttpResponse& response = result->response;
      const int status = response.status;
      const std::string location = response.header("Location").value_or("");
      // A redirect without a Location is an answer like any other.
      if (!isRedirect(status) || location.empty()) {
        response.statusText = result->reason.empty()
                                  ? statusText(status)
                                  : std::to_string(status) + " " + result->reason;
        return std::move(response);
      }
      if (redirects == kMaxRedirects) {
        return fail(where + "stopped after " + std::to_string(kMaxRedirects) + " redirects",
                    HttpFailure::tooManyRedirects);
      }
      auto next = resolveUrl(url, location);
      if (!next) {
        return fail(Error::wrap(where + "bad redirect location: ", next.error(),
                                HttpFailure::invalidRequest));
      }

      // 301, 302 and 303 turn a request with a body into a GET without one; 307 and 308
      // repeat the request as it was.
      if (status <= 303 && method != "GET" && method != "HEAD") {
        method = "GET";
        body.clear();
        dropHeaders(headers, {"Content-Type", "Content-Length", "Transfer-Encoding"});
      }
      // Credentials go neither to another host nor, from https, over plain http: even to
      // the same host, they would cross the network readable by anyone on the way.
      const bool downgraded = url.scheme == "https" && next->scheme != "https";
      if (downgraded || !isDomainOrSubdomain(next->host, firstHost)) {
        dropHeaders(headers, {"Authorization", "WWW-Authenticate", "Cookie", "Cookie2"});
      }
      url = std::move(*next);
    }
  }

 private:
  std::unique_ptr<Backend> backend_;
  const platform::Environment& env_;
};

}  // namespace

namespace {

std::string span(std::chrono::milliseconds limit) {
  const long long ms = limit.count();
  return ms % 60000 == 0  ? plural(ms / 60000, "minute")
         : ms % 1000 == 0 ? plural(ms / 1000, "second")
                          : plural(ms, "millisecond");
}

}  // namespace

Error stallError(std::chrono::milliseconds limit) {
  return Error("no data received for " + span(limit), HttpFailure::stalled);
}

Error timeLimitError(std::chrono::milliseconds limit) {
  return Error("no complete answer within " + span(limit), HttpFailure::timedOut);
}

Error tooLargeError(std::size_t limit) {
  return Error("the body is too large: more than " + std::to_string(limit) + " bytes",
               HttpFailure::tooLarge);
}

std::unique_ptr<HttpTransport> makeTransport(std::unique_ptr<Backend> backend,
                                             const platform::Environment& env) {
  return std::make_unique<RedirectingTransport>(std::move(backend), env);
}

}  // namespace http

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (http::sameName(key, name)) return value;
  }
  return std::nullopt;
}

std::unique_ptr<HttpTransport> makeHttpTransport(const HttpOptions& options) {
  return http::makeTransport(http::makeBackend(options), platform::processEnvironment());
}

}  // namespace tunevane::net
