// HTTP transports for tests that need no server at all.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "net/http.h"
#include "net/http_backend.h"
#include "support/loopback_server.h"

namespace tunevane::testing {

// A transport that never gets an answer and says so in the words of `message`.
class FailingTransport final : public net::HttpTransport {
 public:
  explicit FailingTransport(std::string message) : message_(std::move(message)) {}
  Result<net::HttpResponse> send(const net::HttpRequest&) override {
    return fail(message_);
  }

 private:
  std::string message_;
};

// A service answered in the test's own process: each request goes to the handler as a
// loopback server's would, and its answer comes back as the status, reason, headers and
// body (no further than the request's body limit). For tests of what the code decides from an answer; how answers travel (stalls,
// broken bodies, redirects) is the loopback server's part.
class FakeService {
 public:
  explicit FakeService(LoopbackServer::Handler handler) : handler_(std::move(handler)) {}
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // The address to hand over as the service's base: its requests reach only a client()
  // of this service.
  std::string baseUrl() const { return "http://service.test"; }

  // A transport that takes its requests to this service.
  std::unique_ptr<net::HttpTransport> client() { return std::make_unique<Client>(*this); }

  // Every request so far, in order.
  std::vector<RecordedRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  class Client final : public net::HttpTransport {
   public:
    explicit Client(FakeService& service) : service_(service) {}
    Result<net::HttpResponse> send(const net::HttpRequest& request) override {
      return service_.answer(request);
    }

   private:
    FakeService& service_;
  };

  Result<net::HttpResponse> answer(const net::HttpRequest& request) {
    if (!request.url.starts_with(baseUrl() + "/")) {
      return fail("no service at " + request.url);
    }
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.url.substr(baseUrl().size());
    recorded.headers = request.headers;
    recorded.body = request.body;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
    }
    const CannedResponse canned = handler_(recorded);
    net::HttpResponse response;
    response.status = canned.status;
    response.statusText = canned.reason.empty()
                              ? net::statusText(canned.status)
                              : std::to_string(canned.status) + " " + canned.reason;
    response.headers = canned.headers;
    if (!request.readBody || request.readBody(canned.status)) response.body = canned.body;
    // As a real client does: what is past the limit is not read.
    if (request.maxBodyBytes != 0 && response.body.size() > request.maxBodyBytes) {
      response.body.resize(request.maxBodyBytes);
      response.bodyError = net::http::tooLargeError(request.maxBodyBytes);
    }
    return response;
  }

  LoopbackServer::Handler handler_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace tunevane::testing
