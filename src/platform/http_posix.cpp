// HTTP backend on libcurl: one easy handle per request, so any number of threads can send
// at once without sharing a handle.
#include <curl/curl.h>

#include <cctype>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/http_backend.h"

namespace tunevane::platform::http {

namespace {

CURLcode initCurlOnce() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

bool startsWithName(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(line[i])) != name[i]) return false;
  }
  return true;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

// What arrived of the final response. Interim (1xx) responses reset it.
struct Reception {
  int status = 0;
  bool headersDone = false;
  std::string location;
  std::string body;
};

size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 200 OK" or "HTTP/2 200"
    const std::size_t blank = line.find(' ');
    int status = 0;
    for (std::size_t i = blank + 1; blank != std::string_view::npos && i < line.size(); ++i) {
      if (!std::isdigit(static_cast<unsigned char>(line[i]))) break;
      status = status * 10 + (line[i] - '0');
    }
    reception->status = status;
    reception->headersDone = false;
    reception->location.clear();
  } else if (trim(line).empty()) {
    if (reception->status >= 200) reception->headersDone = true;
  } else if (startsWithName(line, "location")) {
    reception->location = std::string(trim(line.substr(9)));
  }
  return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
  auto* reception = static_cast<Reception*>(user);
  reception->headersDone = true;
  reception->body.append(data, size * count);
  return size * count;
}

bool hasHeader(const Exchange& exchange, std::string_view lowerName) {
  for (const auto& [name, value] : exchange.headers) {
    if (name.size() == lowerName.size() && startsWithName(name + ":", lowerName)) return true;
  }
  return false;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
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
  Result<ExchangeResult> exchange(const Exchange& exchange) override {
    if (const CURLcode init = initCurlOnce(); init != CURLE_OK) {
      return fail(std::string("cannot initialise libcurl: ") + curl_easy_strerror(init));
    }
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return fail("cannot create a libcurl handle");
    CURL* h = curl.get();

    char errorBuffer[CURL_ERROR_SIZE] = {};
    Reception reception;
    const std::string url = exchange.url.str();
    const std::string proxy = exchange.proxy ? exchange.proxy->str() : std::string();

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    // Redirects are followed one level up, by rules shared with the Windows backend.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // No time limit: libcurl's connect phase has a built-in one unless set to its maximum.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(INT_MAX / 1000));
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
    if (code != CURLE_OK) {
      Error error(describe(code, errorBuffer, exchange.url));
      if (!reception.headersDone) return fail(std::move(error));
      ExchangeResult result;
      result.response.status = reception.status;
      result.response.body = std::move(reception.body);
      result.response.bodyError = Error::wrap("reading the response body: ", std::move(error));
      return result;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    ExchangeResult result;
    result.response.status = static_cast<int>(status);
    result.response.body = std::move(reception.body);
    result.location = std::move(reception.location);
    return result;
  }

 private:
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
};

}  // namespace

std::unique_ptr<Backend> makeBackend() { return std::make_unique<CurlBackend>(); }

}  // namespace tunevane::platform::http
