// HTTP transports for tests that need no server at all.
#pragma once

#include <string>
#include <utility>

#include "core/error.h"
#include "platform/http.h"

namespace tunevane::testing {

// A transport that never gets an answer and says so in the words of `message`.
class FailingTransport final : public platform::HttpTransport {
 public:
  explicit FailingTransport(std::string message) : message_(std::move(message)) {}
  Result<platform::HttpResponse> send(const platform::HttpRequest&) override {
    return fail(message_);
  }

 private:
  std::string message_;
};

}  // namespace tunevane::testing
