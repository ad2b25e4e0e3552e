// The album covers of one run: each address fetched at most once, shared by every track
// that names it, from every download worker at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/error.h"
#include "net/http.h"

namespace tunevane {

struct Cover {
  std::string bytes;
  std::string extension;  // "jpg" or "png", from the first bytes
};

// Larger bodies are not embedded: a cover is a few hundred kB, and every byte of it goes
// into every file of the album.
inline constexpr std::size_t kMaxCoverBytes = 4 * 1024 * 1024;

// A cover that has not arrived whole by then is given up: a server trickling bytes would
// otherwise hold its track's worker, and with it the run, for good.
inline constexpr std::chrono::milliseconds kCoverTimeLimit = std::chrono::minutes(1);

// "jpg" or "png" when `bytes` start as a JPEG or a PNG file does; empty otherwise.
std::string coverExtension(std::string_view bytes);

class CoverCache {
 public:
  // `newClient` makes the client a fetch goes through (the run's proxy, stall limit and
  // redirect rules).
  explicit CoverCache(std::function<std::unique_ptr<net::HttpTransport>()> newClient,
                      std::chrono::milliseconds timeLimit = kCoverTimeLimit)
      : newClient_(std::move(newClient)), timeLimit_(timeLimit) {}
  CoverCache(const CoverCache&) = delete;
  CoverCache& operator=(const CoverCache&) = delete;

  // The cover at `url`: fetched by the first caller, while later callers for the same
  // address wait for that answer and share it, a failure included. Fails when the answer
  // is not 200, broke off, is empty or larger than kMaxCoverBytes (read no further than
  // that), took longer than the time limit, or is neither JPEG nor PNG.
  Result<std::shared_ptr<const Cover>> get(const std::string& url);

  // A queued track will ask for the cover at `url`: the cover is kept until every such track
  // has released it, and only that long, so a first sync of thousands of albums holds the
  // covers of the albums being downloaded, not of all it has done.
  void expect(const std::string& url);
  // A track that expected the cover at `url` is done with it; the last one lets it go.
  void release(const std::string& url);

 private:
  struct Entry {
    std::once_flag fetched;
    Result<std::shared_ptr<const Cover>> cover = fail("not fetched");
    int expected = 0;  // queued tracks still to come for it (guarded by mutex_)
  };
  Result<std::shared_ptr<const Cover>> fetch(const std::string& url) const;

  std::function<std::unique_ptr<net::HttpTransport>()> newClient_;
  const std::chrono::milliseconds timeLimit_;
  std::mutex mutex_;  // guards entries_ (not what they hold: their once_flag does)
  std::map<std::string, std::shared_ptr<Entry>, std::less<>> entries_;
};

}  // namespace tunevane
