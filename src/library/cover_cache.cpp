/*
 * Downloads album covers and shares each answer, good or bad, through a map of entries. A caller
 * picks its entry under the mutex but fetches outside it, so a slow download holds up only callers
 * of the same address. Each expect is paired with a later release, and a get after the last
 * release fetches anew.
 */
#include "library/cover_cache.h"

namespace tunevane {

std::string coverExtension(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return "jpg";
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return "png";
  return {};
}

Result<std::shared_ptr<const Cover>> CoverCache::get(const std::string& url) {
  std::shared_ptr<Entry> entry;
  {
    std::lock_guard lock(mutex_);
    auto& slot = entries_[url];
    if (!slot) slot = std::make_shared<Entry>();
    entry = slot;
  }
  // A failure is returned, not thrown, so it too sets the flag and is not retried while the entry
  // lives.
  std::call_once(entry->fetched, [&] { entry->cover = fetch(url); });
  return entry->cover;
}

void CoverCache::expect(const std::string& url) {
  std::lock_guard lock(mutex_);
  auto& slot = entries_[url];
  if (!slot) slot = std::make_shared<Entry>();
  ++slot->expected;
}

void CoverCache::release(const std::string& url) {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(url);
  // After two expects the count runs 2, 1, 0, and only the second release erases.
  if (it == entries_.end() || --it->second->expected > 0) return;
  // A worker still holding the entry keeps it alive until it is done with it.
  entries_.erase(it);
}

Result<std::shared_ptr<const Cover>> CoverCache::fetch(const std::string& url) const {
  net::HttpRequest request;
  request.url = url;
  request.readBody = [](int status) { return status == 200; };
  request.maxBodyBytes = kMaxCoverBytes;
  request.timeLimit = timeLimit_;
  Result<net::HttpResponse> response = newClient_()->send(request);
  if (!response) return fail(Error::wrap("cover request failed: ", response.error()));
  if (response->status != 200) {
    return fail("cover request answered " + std::to_string(response->status));
  }
  if (response->bodyError && response->bodyError->is(net::HttpFailure::tooLarge)) {
    return fail("cover is too large: more than " + std::to_string(kMaxCoverBytes) + " bytes");
  }
  if (response->bodyError) return fail(Error::wrap("cover broke off: ", *response->bodyError));
  auto cover = std::make_shared<Cover>();
  cover->extension = coverExtension(response->body);
  // An empty body matches neither signature and fails here.
  if (cover->extension.empty()) return fail("cover is neither a JPEG nor a PNG image");
  // Moved only now, since the signature check above reads the body.
  cover->bytes = std::move(response->body);
  return std::shared_ptr<const Cover>(std::move(cover));
}

}  // namespace tunevane
