// The two JSON documents yt-dlp prints: a flat playlist listing and a search answer.
// Whatever yt-dlp prints, decoding gives a result or an error, and only an object (or
// null) decodes; both keep one entry per element of "entries".
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "services/youtube/ytdlp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string_view text = fuzz::asText(data, size);
  const auto listing = tools::decodeYouTubePlaylistResp(text);
  const auto search = tools::decodeYTSearchResponse(text);
  if (!listing && !search) return 0;

  const auto document = nlohmann::json::parse(text, nullptr, false);
  FUZZ_CHECK(document.is_object() || document.is_null());
  const auto entries = document.is_object() ? document.find("entries") : document.end();
  const std::size_t count =
      entries != document.end() && entries->is_array() ? entries->size() : 0;
  if (listing) FUZZ_CHECK(listing->Entries.size() == count);
  if (search) FUZZ_CHECK(search->Entries.size() == count);
  return 0;
}
