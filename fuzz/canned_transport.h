// An HTTP transport whose every answer is 200 with the fuzzer's body, so that a client's
// whole path from the answer to its result runs on the input.
#pragma once

#include <string>
#include <string_view>

#include "net/http.h"

namespace tunevane::fuzz {

class CannedTransport final : public net::HttpTransport {
 public:
  explicit CannedTransport(std::string_view body) : body_(body) {}
  Result<net::HttpResponse> send(const net::HttpRequest&) override {
    net::HttpResponse response;
    response.status = 200;
    response.statusText = "200 OK";
    response.body = std::string(body_);
    return response;
  }

 private:
  std::string_view body_;
};

}  // namespace tunevane::fuzz
