// A small HTTP/1.1 server on 127.0.0.1 that stands in for the hosted services in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tunevane::testing {

struct RecordedRequest {
  std::string method;
  std::string target;  // path and query as sent, e.g. "/rest/v1/playlists?apikey=x"
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (compared without letter case), or "".
  std::string header(std::string_view name) const;
  // The path part of the target, without the query.
  std::string path() const;
};

struct CannedResponse {
  int status = 200;
  std::string reason;  // empty: the standard phrase for the status
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Announce the whole body's length but close the connection after this many bytes.
  long long truncateBodyAt = -1;
  // Send this many bytes of the body, call `onStalled`, then send nothing more until the
  // client closes the connection or the server stops: a download that hangs midway.
  long long stallBodyAt = -1;
  std::function<void()> onStalled{};
};

class LoopbackServer {
 public:
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  // Listens on 127.0.0.1:`port` (0 picks a free port) and answers every request with the
  // handler, on a thread of its own, until destroyed.
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>"
  std::string baseUrl() const;
  // Every request received so far, in order.
  std::vector<RecordedRequest> requests() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tunevane::testing
