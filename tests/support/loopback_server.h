// A small HTTP/1.1 server on 127.0.0.1 that stands in for the hosted services in tests.
#pragma once

#include <chrono>
#include <cstddef>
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
  int connection = 0;  // which connection it came on: 1 for the server's first, and so on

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
  // Read the request, call `onStalled` and send nothing at all until the client closes the
  // connection or the server stops: a service that never answers.
  bool neverAnswer = false;
  // Send the body in this many pieces with `piecePause` before each piece but the first:
  // a slow but steady answer.
  int bodyPieces = 1;
  std::chrono::milliseconds piecePause{0};
  // Announce no length and send `body` over and over, `piecePause` before each time but the
  // first, until the client closes the connection or the server stops: an endless answer,
  // fast or trickling.
  bool endlessBody = false;
  // A status line without a reason phrase, as HTTP/2 answers come.
  bool omitReason = false;
  // Keep the connection open for the client's next request (unless it asked to close).
  bool keepAlive = false;
};

// An answer with `status`, Content-Type application/json and `body`.
CannedResponse jsonAnswer(std::string body, int status = 200);

class LoopbackServer {
 public:
  using Handler = std::function<CannedResponse(const RecordedRequest&)>;

  // Listens on `address`:`port` (a 127.x.y.z address; port 0 picks a free port) and answers
  // every request with the handler, on a thread of its own, until stopped or destroyed.
  explicit LoopbackServer(Handler handler, std::uint16_t port = 0,
                          std::string address = "127.0.0.1");
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Closes every connection and stops listening; requests() stays readable.
  void stop();

  std::uint16_t port() const;
  // "http://<address>:<port>"
  std::string baseUrl() const;
  // Every request received so far, in order.
  std::vector<RecordedRequest> requests() const;
  // Waits until the server has accepted at least `count` connections since it started;
  // false when that takes longer than `limit`.
  bool awaitAcceptedConnections(std::size_t count, std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Runs `call` on a thread of its own and waits up to `limit` for it to return. Past that,
// stops `server`, which ends the call's connections so that it returns, and gives false.
bool finishesWithin(std::chrono::milliseconds limit, LoopbackServer& server,
                    const std::function<void()>& call);

}  // namespace tunevane::testing
