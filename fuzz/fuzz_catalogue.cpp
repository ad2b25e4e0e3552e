// The catalogue body as the service could send it: decoded rows, and the whole client
// path from a 200 answer to the catalogue grouped by DJ.
#include <nlohmann/json.hpp>

#include "canned_transport.h"
#include "fuzz_support.h"
#include "services/catalogue/catalogue_client.h"

namespace {

using namespace tunevane;
using fuzz::CannedTransport;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceAppLogger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::asText(data, size);
  auto rows = decodeCatalogue(body);
  if (rows) {
    // Only a JSON array (or null) of rows is a catalogue.
    const auto document = nlohmann::json::parse(body, nullptr, false);
    FUZZ_CHECK(document.is_array() || document.is_null());
    FUZZ_CHECK(rows->size() <= document.size());
  }

  CannedTransport transport(body);
  auto grouped = getPlaylistsFromSupabase(transport, "https://catalogue.invalid", "key");
  FUZZ_CHECK(grouped.has_value() == rows.has_value());
  if (grouped) {
    std::size_t total = 0;
    for (const auto& [dj, playlists] : *grouped) {
      for (const auto& playlist : playlists) FUZZ_CHECK(playlist->DJ == dj);
      total += playlists.size();
    }
    FUZZ_CHECK(total == rows->size());
  }
  return 0;
}
