// The loopback server's HTTP side: one thread accepts, a pool of threads serves the
// connections, each reading a request, asking the handler and writing the answer. Sockets
// come from the platform file.
#include "support/loopback_server.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "core/ascii.h"
#include "net/http.h"
#include "support/loopback_server_socket.h"

namespace tunevane::testing {

namespace {

using loopback::Socket;

// Short enough that stopping never waits long, long enough not to spin.
constexpr int kPollMs = 20;

// One connection's bytes, read and written without ever blocking past a stop request.
class Stream {
 public:
  // Keeps a reference to the server's stop flag, so the server must outlive the stream. The socket
  // is only borrowed: serve() closes it after its last use.
  Stream(Socket socket, const std::atomic<bool>& stopping) : socket_(socket), stopping_(stopping) {}

  std::string& buffer() { return buffer_; }

  // Reads more into the buffer; false at the end of the stream, on failure or when stopping.
  bool fill() {
    char chunk[16384];
    while (!stopping_) {
      // A timeout only goes round the loop, so the stop flag is looked at again at least once per
      // kPollMs while the client is silent.
      if (!loopback::waitUntilReady(socket_, false, kPollMs)) continue;
      const long n = loopback::receiveSome(socket_, chunk, sizeof chunk);
      if (n > 0) {
        buffer_.append(chunk, static_cast<std::size_t>(n));
        return true;
      }
      // kWouldBlock means that the wait reported ready but nothing could be read, so the loop
      // tries again. kClosed and kFailed both end the stream.
      if (n != loopback::kWouldBlock) return false;
    }
    return false;
  }

  // Reads until the buffer holds at least `size` bytes.
  bool fillTo(std::size_t size) {
    // fill() appends whatever arrived, so the buffer may end up longer than `size`. The surplus
    // stays there for the next read.
    while (buffer_.size() < size) {
      if (!fill()) return false;
    }
    return true;
  }

  // Reads until the buffer holds `marker`; its position, or npos.
  std::size_t fillUntil(std::string_view marker) {
    std::size_t at;
    // The search restarts at the front after each read, so a marker split over two reads is still
    // found, such as "\r\n\r" followed by "\n".
    while ((at = buffer_.find(marker)) == std::string::npos) {
      if (!fill()) return std::string::npos;
    }
    return at;
  }

  bool writeAll(std::string_view data) {
    while (!data.empty()) {
      // Looked at before each send, so a large body to a slow client cannot hold up stop().
      if (stopping_) return false;
      const long n = loopback::sendSome(socket_, data.data(), data.size());
      if (n > 0) {
        data.remove_prefix(static_cast<std::size_t>(n));
      } else if (n == loopback::kWouldBlock) {
        // The result does not matter: ready or timed out, the next round checks the stop flag and
        // tries to send again.
        loopback::waitUntilReady(socket_, true, kPollMs);
      } else {
        return false;
      }
    }
    return true;
  }

  // Waits (briefly, unless `forever`) for the client to close first, so the lingering end
  // of the connection stays with the client and the port can be bound again at once.
  void awaitClientClose(bool forever = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    char chunk[4096];
    while (!stopping_ && (forever || std::chrono::steady_clock::now() < deadline)) {
      if (!loopback::waitUntilReady(socket_, false, kPollMs)) continue;
      // Whatever the client still sends is read and dropped; only the end of its stream, a
      // failure, the deadline or a stop ends the wait.
      const long n = loopback::receiveSome(socket_, chunk, sizeof chunk);
      if (n == loopback::kClosed || n == loopback::kFailed) return;
    }
  }

 private:
  Socket socket_;
  const std::atomic<bool>& stopping_;
  std::string buffer_;
};

// Decodes a chunked body from the front of the buffer and appends it to `body`. For
// "5\r\nhello\r\n0\r\n\r\n" the size line gives 5, 7 bytes are awaited, "hello" is kept and its
// line end dropped; then size 0 leads to the empty line that ends the body.
bool readChunkedBody(Stream& stream, std::string& body) {
  std::string& buffer = stream.buffer();
  while (true) {
    const std::size_t lineEnd = stream.fillUntil("\r\n");
    if (lineEnd == std::string::npos) return false;
    std::size_t size = 0;
    try {
      // stoul stops at the first character that is no hex digit, so a chunk extension is ignored:
      // "5;x=1" gives 5. A line without a leading number throws and ends the request as
      // unreadable.
      size = std::stoul(buffer.substr(0, lineEnd), nullptr, 16);
    } catch (const std::exception&) {
      return false;
    }
    buffer.erase(0, lineEnd + 2);
    if (size == 0) {
      // Trailer fields, then an empty line.
      while (true) {
        const std::size_t end = stream.fillUntil("\r\n");
        if (end == std::string::npos) return false;
        // Erased before the return, so the empty line is gone as well and a following request on
        // the connection starts at the front of the buffer.
        buffer.erase(0, end + 2);
        if (end == 0) return true;
      }
    }
    if (!stream.fillTo(size + 2)) return false;
    body.append(buffer, 0, size);
    buffer.erase(0, size + 2);
  }
}

// Takes one request off the front of the buffer and leaves later bytes for the next call. Nothing
// is returned when the stream ends, the server stops or the request cannot be parsed; serve() then
// closes the connection without an answer.
std::optional<RecordedRequest> readRequest(Stream& stream) {
  const std::size_t headEnd = stream.fillUntil("\r\n\r\n");
  if (headEnd == std::string::npos) return std::nullopt;
  std::string& buffer = stream.buffer();
  // A copy, because the views taken below must stay valid while reading the body changes the
  // buffer.
  const std::string head = buffer.substr(0, headEnd);
  buffer.erase(0, headEnd + 4);

  RecordedRequest request;
  std::size_t lineEnd = head.find("\r\n");
  const std::string_view requestLine = std::string_view(head).substr(0, lineEnd);
  const std::size_t firstBlank = requestLine.find(' ');
  // Without a first blank, npos + 1 wraps to 0 and this search fails too, so the check below
  // covers both cases.
  const std::size_t secondBlank = requestLine.find(' ', firstBlank + 1);
  if (firstBlank == std::string_view::npos || secondBlank == std::string_view::npos) {
    return std::nullopt;
  }
  request.method = std::string(requestLine.substr(0, firstBlank));
  // For "GET /a HTTP/1.1" the blanks are at 3 and 6, so the target is the 2 characters from
  // position 4.
  request.target = std::string(requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1));

  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string_view line = std::string_view(head).substr(
        start, lineEnd == std::string::npos ? std::string_view::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // `lineEnd` has already moved on, so a line without a colon is skipped and the loop still ends
    // after the last header.
    if (colon == std::string_view::npos) continue;
    request.headers.emplace_back(std::string(line.substr(0, colon)),
                                 std::string(trimAsciiBlanks(line.substr(colon + 1))));
  }

  // A client that sends this header may hold its body back until the interim answer arrives, so
  // this has to come before the body is read.
  if (equalsIgnoringAsciiCase(request.header("Expect"), "100-continue") &&
      !stream.writeAll("HTTP/1.1 100 Continue\r\n\r\n")) {
    return std::nullopt;
  }
  // Chunked coding wins over a Content-Length. With neither header the request has an empty body,
  // and nothing more is awaited.
  if (equalsIgnoringAsciiCase(request.header("Transfer-Encoding"), "chunked")) {
    if (!readChunkedBody(stream, request.body)) return std::nullopt;
  } else if (const std::string length = request.header("Content-Length"); !length.empty()) {
    std::size_t size = 0;
    try {
      size = std::stoull(length);
    } catch (const std::exception&) {
      return std::nullopt;
    }
    if (!stream.fillTo(size)) return std::nullopt;
    request.body = buffer.substr(0, size);
    buffer.erase(0, size);
  }
  return request;
}

// "127.x.y.z" in host byte order; nothing for any other text.
std::optional<std::uint32_t> parseLoopbackAddress(std::string_view text) {
  std::uint32_t address = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (!text.starts_with('.')) return std::nullopt;
      text.remove_prefix(1);
    }
    std::size_t digits = 0;
    std::uint32_t value = 0;
    // Three digits at most keep `value` at or below 999. A fourth digit stays in `text` and fails
    // the check for the next dot or for the end.
    while (digits < text.size() && digits < 3 &&
           std::isdigit(static_cast<unsigned char>(text[digits]))) {
      value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    text.remove_prefix(digits);
    address = (address << 8) | value;
  }
  if (!text.empty() || (address >> 24) != 127) return std::nullopt;
  return address;
}

// The phrase comes from the status text with everything up to its first blank removed.
// `omitReason` wins over a `reason` that is set.
std::string reasonFor(const CannedResponse& response) {
  if (response.omitReason) return {};
  if (!response.reason.empty()) return response.reason;
  const std::string text = net::statusText(response.status);
  const std::size_t blank = text.find(' ');
  return blank == std::string::npos ? std::string() : text.substr(blank + 1);
}

}  // namespace

CannedResponse jsonAnswer(std::string body, int status) {
  CannedResponse response;
  response.status = status;
  response.headers = {{"Content-Type", "application/json"}};
  response.body = std::move(body);
  return response;
}

// A missing header and an empty one both give "", so readRequest() treats an empty Content-Length
// as none.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equalsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

// Without a '?' find gives npos, and substr then returns the whole target.
std::string RecordedRequest::path() const { return target.substr(0, target.find('?')); }

// State shared by the acceptor, the pool threads and the callers. `mutex` guards `requests` and
// `acceptedCount`, `poolMutex` guards `waiting` and `idle`; no thread holds both at once, so there
// is no lock order to keep.
struct LoopbackServer::Impl {
  Handler handler;
  Socket listener = loopback::kNoSocket;
  std::uint16_t port = 0;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::vector<RecordedRequest> requests;
  std::string address;
  std::size_t acceptedCount = 0;  // under mutex
  mutable std::condition_variable acceptedChanged;
  std::thread acceptor;
  // Makes a second stop() a no-op, as when the destructor follows an explicit call. The threads
  // watch `stopping` instead.
  bool stopped = false;
  int accepted = 0;

  // Connections are served by a pool of threads that wait for the next one when done:
  // starting and ending a thread per connection costs more than serving a small answer,
  // and hundreds of clients at once made the server itself the slowest part of a run.
  // The pool grows whenever no thread is free, so every connection is served at once.
  std::mutex poolMutex;
  std::condition_variable poolChanged;
  std::deque<std::pair<Socket, int>> waiting;  // accepted, not yet taken; under poolMutex
  std::size_t idle = 0;                        // threads waiting for a connection; under poolMutex
  std::vector<std::thread> pool;               // only the acceptor thread touches this

  void acceptLoop() {
    while (!stopping) {
      if (!loopback::waitUntilReady(listener, false, kPollMs)) continue;
      const Socket socket = loopback::acceptConnection(listener);
      if (socket == loopback::kNoSocket) continue;
      // Decided before the new connection is queued. With 1 idle thread and 1 connection already
      // waiting, that thread is spoken for, so 1 <= 1 starts another; with 2 idle threads and 1
      // waiting, one is left over and is woken instead.
      bool startThread = false;
      {
        std::lock_guard lock(poolMutex);
        // Idle threads already woken for earlier connections are still counted in `idle`.
        startThread = idle <= waiting.size();
        waiting.emplace_back(socket, ++accepted);
      }
      if (startThread) {
        // The new thread needs no notification: it tests the queue before it sleeps. It may take
        // an older connection than this one, which does no harm as there are enough threads for
        // all.
        pool.emplace_back([this] { serveWaiting(); });
      } else {
        poolChanged.notify_one();
      }
      {
        std::lock_guard lock(mutex);
        ++acceptedCount;
      }
      acceptedChanged.notify_all();
    }
    {
      // `stopping` is set without this lock. Taking it once makes sure that no pool thread is
      // between testing the condition and going to sleep, where it would miss the notification and
      // never be joined.
      std::lock_guard lock(poolMutex);
    }
    poolChanged.notify_all();
    for (std::thread& thread : pool) thread.join();
    pool.clear();
    // Only after the joins is it certain that no thread will still take one of these connections.
    // They are closed unserved.
    for (const auto& [socket, number] : waiting) loopback::closeSocket(socket);
    waiting.clear();
  }

  // One pool thread: serves connections one after the other until the server stops.
  void serveWaiting() {
    std::unique_lock lock(poolMutex);
    while (true) {
      ++idle;
      poolChanged.wait(lock, [this] { return stopping || !waiting.empty(); });
      --idle;
      // Tested before the queue, so a stop wins over connections still waiting; acceptLoop()
      // closes those.
      if (stopping) return;
      const auto [socket, number] = waiting.front();
      waiting.pop_front();
      // Released while serving, so that the acceptor can queue connections and other threads can
      // take them.
      lock.unlock();
      serve(socket, number);
      lock.lock();
    }
  }

  // Owns the socket from here on: each way out of the loop leads to the shutdown and close at the
  // end.
  void serve(Socket socket, int connection) {
    Stream stream(socket, stopping);
    while (auto request = readRequest(stream)) {
      request->connection = connection;
      {
        std::lock_guard lock(mutex);
        // Recorded before the handler runs, so a client that has its answer can rely on finding
        // the request in requests().
        requests.push_back(*request);
      }
      const CannedResponse response = answer(*request);
      if (response.neverAnswer) {
        if (response.onStalled) response.onStalled();
        stream.awaitClientClose(true);
        break;
      }
      // A position at or past the end of the body does not count. With 10 bytes, stalling at 4
      // sends 4 of the 10 announced, while stalling at 10 is an ordinary answer. The same holds
      // for truncation, which gives way to a stall.
      const bool stalled =
          response.stallBodyAt >= 0 &&
          static_cast<std::size_t>(response.stallBodyAt) < response.body.size();
      const bool truncated =
          !stalled && response.truncateBodyAt >= 0 &&
          static_cast<std::size_t>(response.truncateBodyAt) < response.body.size();
      // After a cut body the client still expects the rest, so the connection cannot carry another
      // answer.
      const bool keepAlive = response.keepAlive && !stalled && !truncated &&
                             !equalsIgnoringAsciiCase(request->header("Connection"), "close");
      std::string bytes =
          "HTTP/1.1 " + std::to_string(response.status) + " " + reasonFor(response) + "\r\n";
      bool hasLength = false;
      for (const auto& [name, value] : response.headers) {
        bytes += name + ": " + value + "\r\n";
        // A length given by the handler is sent as it stands, and no second one is added below.
        hasLength = hasLength || equalsIgnoringAsciiCase(name, "Content-Length");
      }
      if (response.endlessBody) {
        bytes += "Connection: close\r\n\r\n";
        if (stream.writeAll(bytes)) writeEndlessly(stream, response);
        break;
      }
      // The size of the whole body, even when it is cut or the request was HEAD: a cut is visible
      // to the client only because fewer bytes follow than announced.
      if (!hasLength) bytes += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
      bytes += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
      std::string_view body;
      if (request->method != "HEAD") {
        const long long cut = stalled ? response.stallBodyAt
                              : truncated ? response.truncateBodyAt
                                          : -1;
        // An uncut body has -1 here, which becomes the largest size_t, so substr takes everything.
        body = std::string_view(response.body).substr(0, static_cast<std::size_t>(cut));
      }
      if (!stream.writeAll(bytes) || !writeBody(stream, body, response)) break;
      if (keepAlive) continue;
      // HEAD has no body to stall in, so it takes the ordinary close below. A truncated answer
      // skips both waits and closes at once.
      if (stalled && request->method != "HEAD") {
        if (response.onStalled) response.onStalled();
        stream.awaitClientClose(true);
      } else if (!truncated) {
        stream.awaitClientClose();
      }
      break;
    }
    loopback::shutdownSending(socket);
    loopback::closeSocket(socket);
  }

  // The body at once, or in pieces with pauses between them.
  bool writeBody(Stream& stream, std::string_view body, const CannedResponse& response) {
    const std::size_t pieces = static_cast<std::size_t>(std::max(response.bodyPieces, 1));
    // Rounded up, so that no remainder is left over: 10 bytes in 3 pieces go out as 4, 4 and 2. An
    // empty body never enters the loop.
    const std::size_t pieceSize = (body.size() + pieces - 1) / pieces;
    for (std::size_t i = 0; !body.empty(); ++i) {
      if (i > 0) {
        const auto until = std::chrono::steady_clock::now() + response.piecePause;
        while (std::chrono::steady_clock::now() < until) {
          if (stopping) return false;
          // Sleeps in short steps so that a stop cuts even a long pause short.
          std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
        }
      }
      const std::size_t size = std::min(pieceSize, body.size());
      if (!stream.writeAll(body.substr(0, size))) return false;
      body.remove_prefix(size);
    }
    return true;
  }

  // The body over and over until the client goes or the server stops.
  void writeEndlessly(Stream& stream, const CannedResponse& response) {
    // Writing nothing succeeds without touching the socket, so with an empty body the loop would
    // never notice that the client had gone.
    if (response.body.empty()) return;
    for (bool first = true;; first = false) {
      if (!first && !pause(response.piecePause)) return;
      if (stopping || !stream.writeAll(response.body)) return;
    }
  }

  // False when the server stopped meanwhile.
  bool pause(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (stopping) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return !stopping;
  }

  // Turns an exception from the handler into a 500 answer. Escaping from a pool thread, it would
  // end the whole test program.
  CannedResponse answer(const RecordedRequest& request) {
    try {
      return handler(request);
    } catch (const std::exception& e) {
      CannedResponse failure;
      failure.status = 500;
      failure.body = std::string("handler threw: ") + e.what();
      return failure;
    } catch (...) {
      CannedResponse failure;
      failure.status = 500;
      failure.body = "handler threw";
      return failure;
    }
  }
};

LoopbackServer::LoopbackServer(Handler handler, std::uint16_t port, std::string address)
    : impl_(std::make_unique<Impl>()) {
  impl_->handler = std::move(handler);
  impl_->address = std::move(address);
  const std::string where = impl_->address + ":" + std::to_string(port);
  const auto host = parseLoopbackAddress(impl_->address);
  if (!host) throw std::invalid_argument("LoopbackServer: not a loopback address: " + where);
  loopback::Listening listening = loopback::listenOnLoopback(port, *host);
  // A fixed port can still be held for a moment by the previous test's server.
  for (int attempt = 0; listening.socket == loopback::kNoSocket && listening.addressInUse &&
                        port != 0 && attempt < 100;
       ++attempt) {
    // Up to 100 tries 50 ms apart, so about 5 seconds. Port 0 and errors other than a port in use
    // fail at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    listening = loopback::listenOnLoopback(port, *host);
  }
  if (listening.socket == loopback::kNoSocket) {
    throw std::runtime_error("LoopbackServer: cannot listen on " + where + ": " + listening.error);
  }
  impl_->listener = listening.socket;
  impl_->port = listening.port;
  // Started last, because the thread reads the handler and the listener without a lock. It
  // captures the Impl itself, which stays at the same address until the server is destroyed.
  impl_->acceptor = std::thread([impl = impl_.get()] { impl->acceptLoop(); });
}

LoopbackServer::~LoopbackServer() { stop(); }

// The handler and `onStalled` run on pool threads that this call waits for, so neither may call
// it.
void LoopbackServer::stop() {
  if (impl_->stopped) return;
  impl_->stopped = true;
  impl_->stopping = true;
  // The acceptor joins the pool before it ends, so after this line no thread uses the listener or
  // a connection.
  impl_->acceptor.join();
  loopback::closeSocket(impl_->listener);
}

// Needs no lock: the port is set before the acceptor starts and does not change afterwards.
std::uint16_t LoopbackServer::port() const { return impl_->port; }

std::string LoopbackServer::baseUrl() const {
  return "http://" + impl_->address + ":" + std::to_string(impl_->port);
}

std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

bool finishesWithin(std::chrono::milliseconds limit, LoopbackServer& server,
                    const std::function<void()>& call) {
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::thread caller([&] {
    // `call` must not throw: an exception leaving the thread would terminate the program.
    call();
    returned.set_value();
  });
  const bool inTime = done.wait_for(limit) == std::future_status::ready;
  if (!inTime) server.stop();
  // Joined in both cases, since the thread uses this function's locals by reference.
  caller.join();
  return inTime;
}

bool LoopbackServer::awaitAcceptedConnections(std::size_t count,
                                              std::chrono::milliseconds limit) const {
  std::unique_lock lock(impl_->mutex);
  // The wait releases the mutex, so the acceptor can go on counting. A count already reached
  // returns true at once.
  return impl_->acceptedChanged.wait_for(lock, limit,
                                         [&] { return impl_->acceptedCount >= count; });
}

}  // namespace tunevane::testing
