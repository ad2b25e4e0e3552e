// HTTP backend on libcurl: one easy handle per request, so any number of threads can send
// at once without sharing a handle.
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "net/http_backend.h"

namespace tunevane::net::http {

namespace {

CURLcode initCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

using Clock = std::chrono::steady_clock;

// What arrived of the final response. Interim (1xx) responses reset it.
struct Reception {
  const std::function<bool(const HttpResponse&)>* readBody = nullptr;
  std::chrono::milliseconds stallTimeout{};

  HttpResponse head;  // status and headers
  std::string reason;
  bool headersDone = false;
  bool bodySkipped = false;  // the caller did not want the body
  std::string body;

  Clock::time_point lastActivity = Clock::now();
  curl_off_t bytesSeen = 0;
  bool stalled = false;

  std::size_t maxBody = 0;  // 0: no limit
  Clock::time_point deadline = Clock::time_point::max();
  bool tooLarge = false;
  bool timedOut = false;
};

// "HTTP/1.1 404 Not Found" or "HTTP/2 200": the code and the phrase after it.
void readStatusLine(std::string_view line, Reception& reception) {
  reception.head = HttpResponse{};
  reception.reason.clear();
  reception.headersDone = false;
  std::size_t at = line.find(' ');
  if (at == std::string_view::npos) return;
  ++at;
  int status = 0;
  for (; at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])); ++at) {
    status = status * 10 + (line[at] - '0');
  }
  reception.head.status = status;
  reception.reason = std::string(trimAsciiBlanks(line.substr(at)));
}

// Room for the body the headers announce, so that a large body is not copied again each
// time it outgrows its buffer. A length that is not a plain number, or an outsized one,
// reserves nothing: the body still arrives, growing as it comes. False when the announced
// body is larger than the caller takes: it is refused before any of it is read.
bool reserveAnnouncedBody(Reception& reception) {
  constexpr std::size_t kMostReserved = std::size_t{64} << 20;
  const std::size_t most = reception.maxBody > 0 ? std::min(reception.maxBody, kMostReserved)
                                                 : kMostReserved;
  for (const auto& [name, value] : reception.head.headers) {
    if (!equalsIgnoringAsciiCase(name, "Content-Length")) continue;
    std::size_t length = 0;
    for (char c : value) {
      if (c < '0' || c > '9') return true;
      if (length > most) break;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (reception.maxBody > 0 && length > reception.maxBody) return false;
    if (length <= most) reception.body.reserve(length);
    return true;
  }
  return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  reception->lastActivity = Clock::now();
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    readStatusLine(line, *reception);
  } else if (reception->headersDone) {
    // Trailer fields after a chunked body: not part of the answer's headers.
  } else if (trimAsciiBlanks(line).empty()) {
    if (reception->head.status < 200) return size * count;
    reception->headersDone = true;
    if (*reception->readBody && !(*reception->readBody)(reception->head)) {
      // Ends the transfer here; the connection is closed, not drained.
      reception->bodySkipped = true;
      return 0;
    }
    if (!reserveAnnouncedBody(*reception)) {
      reception->tooLarge = true;
      return 0;
    }
  } else if ((line.front() == ' ' || line.front() == '\t') && !reception->head.headers.empty()) {
    // An obsolete folded line continues the previous header's value.
    std::string& value = reception->head.headers.back().second;
    value += ' ';
    value += trimAsciiBlanks(line);
  } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
    reception->head.headers.emplace_back(std::string(line.substr(0, colon)),
                                         std::string(trimAsciiBlanks(line.substr(colon + 1))));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  reception->lastActivity = Clock::now();
  reception->headersDone = true;
  if (reception->maxBody > 0 && size * count > reception->maxBody - reception->body.size()) {
    // Stops the transfer: the rest is never read, nor held.
    reception->tooLarge = true;
    return 0;
  }
  reception->body.append(data, size * count);
  return size * count;
}

// Called about once a second even while nothing moves: ends a transfer that has neither
// sent nor received a byte for the stall limit.
int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
  auto* reception = static_cast<Reception*>(user);
  const Clock::time_point now = Clock::now();
  if (now >= reception->deadline) {
    reception->timedOut = true;
    return 1;
  }
  if (downloaded + uploaded != reception->bytesSeen) {
    reception->bytesSeen = downloaded + uploaded;
    reception->lastActivity = now;
    return 0;
  }
  if (now - reception->lastActivity < reception->stallTimeout) return 0;
  reception->stalled = true;
  return 1;
}

bool hasHeader(const Exchange& exchange, std::string_view wanted) {
  for (const auto& [name, value] : exchange.headers) {
    if (equalsIgnoringAsciiCase(name, wanted)) return true;
  }
  return false;
}

// Finished handles wait here for the next request: a handle keeps its open connections, so
// requests in a row to one server share a connection.
class HandlePool {
 public:
  HandlePool() = default;
  HandlePool(const HandlePool&) = delete;
  HandlePool& operator=(const HandlePool&) = delete;
  ~HandlePool() {
    for (CURL* handle : idle_) curl_easy_cleanup(handle);
  }

  CURL* take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* handle = idle_.back();
        idle_.pop_back();
        return handle;
      }
    }
    return curl_easy_init();
  }

  void give(CURL* handle) {
    // Back to default options; connections and caches stay.
    curl_easy_reset(handle);
    std::lock_guard lock(mutex_);
    if (idle_.size() < kMaxIdle) {
      idle_.push_back(handle);
      return;
    }
    curl_easy_cleanup(handle);
  }

 private:
  static constexpr std::size_t kMaxIdle = 4;
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

struct HeaderList {
  curl_slist* head = nullptr;
  HeaderList() = default;
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() { curl_slist_free_all(head); }
  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(head, line.c_str());
    if (grown == nullptr) return false;
    head = grown;
    return true;
  }
};

class CurlBackend final : public Backend {
 public:
  explicit CurlBackend(const HttpOptions& options) : options_(options) {}

  Result<ExchangeResult> exchange(const Exchange& exchange) override {
    if (const CURLcode init = initCurlOnce(); init != CURLE_OK) {
      return fail(std::string("cannot initialise libcurl: ") + curl_easy_strerror(init));
    }
    CURL* h = pool_.take();
    if (h == nullptr) return fail("cannot create a libcurl handle");
    auto result = perform(h, exchange);
    pool_.give(h);
    return result;
  }

 private:
  Result<ExchangeResult> perform(CURL* h, const Exchange& exchange) {
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Reception reception;
    reception.readBody = &exchange.readBody;
    reception.stallTimeout = options_.stallTimeout;
    reception.maxBody = exchange.maxBodyBytes;
    reception.deadline = exchange.deadline;
    const std::string url = exchange.url.str();
    // libcurl has no system proxy setting of its own to follow: that choice connects directly.
    const std::string proxy =
        exchange.proxy.kind == ProxyChoice::Kind::named ? exchange.proxy.url.str() : std::string();

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Redirects are followed one level up, by rules shared with the Windows backend.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No time limit: libcurl's connect phase has a built-in one unless set to its maximum.
    // Only a transfer where nothing moves ends early (onProgress).
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(INT_MAX / 1000));
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &reception);
    // The proxy was chosen from the environment already; an empty text means none, and an
    // empty exception list keeps libcurl from second-guessing the choice.
    curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    const std::string& method = exchange.method;
    if (method == "HEAD") {
      curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else if (method == "GET" && exchange.body.empty()) {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      if (!exchange.body.empty() || method == "POST") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(exchange.body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, exchange.body.data());
      }
      if (method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    HeaderList list;
    for (const auto& [name, value] : exchange.headers) {
      // "Name;" is libcurl's way to send a header with an empty value.
      if (!list.add(value.empty() ? name + ";" : name + ": " + value)) {
        return fail("cannot build the request headers");
      }
    }
    // Send only the headers we were given: no form content type of libcurl's own and no
    // waiting for "100 Continue" before a large body.
    if (!hasHeader(exchange, "content-type") && !list.add("Content-Type:")) {
      return fail("cannot build the request headers");
    }
    if (!hasHeader(exchange, "expect") && !list.add("Expect:")) {
      return fail("cannot build the request headers");
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.head);

    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &reception);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &reception);

    const CURLcode code = curl_easy_perform(h);
    ExchangeResult result;
    result.response = std::move(reception.head);
    result.reason = std::move(reception.reason);
    if (reception.bodySkipped) return result;
    if (reception.tooLarge) {
      result.response.body = std::move(reception.body);
      result.response.bodyError =
          Error::wrap("reading the response body: ", tooLargeError(reception.maxBody));
      return result;
    }
    if (code != CURLE_OK) {
      Error error = reception.timedOut  ? timeLimitError(exchange.timeLimit)
                    : reception.stalled ? stallError(options_.stallTimeout)
                                        : Error(describe(code, errorBuffer, exchange.url),
                                                kindOf(code));
      if (!reception.headersDone) return fail(std::move(error));
      result.response.body = std::move(reception.body);
      result.response.bodyError = Error::wrap("reading the response body: ", std::move(error));
      return result;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.response.status = static_cast<int>(status);
    result.response.body = std::move(reception.body);
    return result;
  }

  // The kind of a failure libcurl reports, where it is one a caller may act on.
  static ErrorCode kindOf(CURLcode code) {
    switch (code) {
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_CONNECT: return HttpFailure::unreachable;
      case CURLE_URL_MALFORMAT:
      case CURLE_UNSUPPORTED_PROTOCOL: return HttpFailure::invalidRequest;
      default: return {};
    }
  }

  // libcurl's detailed message names hosts at most; the query is removed all the same
  // should it ever appear.
  static std::string describe(CURLcode code, const char* buffer, const Url& url) {
    std::string message = buffer[0] != '\0' ? buffer : curl_easy_strerror(code);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
      message.pop_back();
    }
    const std::size_t queryStart = url.target.find('?');
    if (queryStart != std::string::npos) {
      const std::string query = url.target.substr(queryStart + 1);
      for (std::size_t at; !query.empty() && (at = message.find(query)) != std::string::npos;) {
        message.replace(at, query.size(), "...");
      }
    }
    return message;
  }

  const HttpOptions options_;
  HandlePool pool_;
};

}  // namespace

std::unique_ptr<Backend> makeBackend(const HttpOptions& options) {
  return std::make_unique<CurlBackend>(options);
}

}  // namespace tunevane::net::http
