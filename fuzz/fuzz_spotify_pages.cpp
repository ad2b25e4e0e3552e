// The Web API's answers: a playlist's details, a tracks page and the Retry-After wait.
// Input: body NUL Retry-After value. Decoding never fails on a kind the other decoder
// accepts by mistake; the wait is never negative nor longer than the cap; the escaped
// playlist ID is one path segment; a track's cover is one its album names.
#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "services/spotify/web_api.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  const std::string_view body = fuzz::part(parts, 0);

  const auto details = spotify::decodePlaylistDetails(body);
  const auto page = spotify::decodeTracksPage(body);
  if (details || page) {
    // Both read one JSON object (or null): nothing else decodes.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    FUZZ_CHECK(document.is_object() || document.is_null());
  }
  if (page) {
    const auto document = nlohmann::json::parse(body, nullptr, false);
    const auto items = document.is_object() ? document.find("items") : document.end();
    FUZZ_CHECK(page->items.size() ==
               (items != document.end() && items->is_array() ? items->size() : 0));
    // The tag members are what the page says, never made up: a cover is one of the
    // album's image addresses, numbers are positive or 0.
    for (std::size_t i = 0; i < page->items.size(); ++i) {
      const spotify::PageTrack& track = page->items[i];
      FUZZ_CHECK(track.trackNumber >= 0 && track.discNumber >= 0);
      FUZZ_CHECK(track.durationMs >= 0 && track.durationMs < 86'400'000);
      // The name is the one the whole document gives.
      const nlohmann::json& item = (*items)[i];
      const auto listed = item.is_object() ? item.find("track") : item.end();
      if (listed != item.end() && listed->is_object()) {
        const auto name = listed->find("name");
        if (name != listed->end() && name->is_string()) {
          FUZZ_CHECK(track.name == name->get<std::string>(), track.name);
        }
      }
      if (track.coverUrl.empty()) continue;
      const nlohmann::json& album = (*items)[i]["track"]["album"];
      bool named = false;
      for (const auto& image : album["images"]) {
        named = named || (image.is_object() && image.value("url", nlohmann::json()) == track.coverUrl);
      }
      FUZZ_CHECK(named, track.coverUrl);
    }
  }

  net::HttpResponse answer;
  answer.status = 429;
  answer.headers = {{"Retry-After", std::string(fuzz::part(parts, 1))}};
  const auto wait = spotify::retryWait(answer);
  FUZZ_CHECK(wait.count() >= 0 && wait <= spotify::kMaxRetryWait);

  const std::string segment = spotify::escapePathSegment(body);
  FUZZ_CHECK(segment.find_first_of("/?#. \\") == std::string::npos, segment);
  return 0;
}
