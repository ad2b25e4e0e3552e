// A collection a run wrote is read back when a playlist fails to resolve, and the DJ may
// have edited it. Whatever text follows the program's own PRODUCT line, reading never
// fails hard, every playlist names only tracks it read, and what it read, written again
// and read back, is written the same: a failed playlist's entries survive run after run.
#include "fuzz_support.h"
#include "library/crate_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
      "  <PRODUCT Name=\"Tunevane\" Version=\"1.0.0\" Company=\"Tunevane\"/>\n" +
      std::string(fuzz::asText(data, size));
  for (PathStyle style : {PathStyle::posix, PathStyle::windows}) {
    const std::optional<CrateCollection> read = readRekordboxXml(text, style);
    FUZZ_CHECK(read.has_value(), text);
    for (const CratePlaylistRef& playlist : read->playlists) {
      for (std::size_t track : playlist.tracks) FUZZ_CHECK(track < read->tracks.size(), text);
    }
    std::vector<const CrateTrack*> tracks;
    for (const CrateTrack& track : read->tracks) tracks.push_back(&track);
    const std::string written = rekordboxXmlText(tracks, read->playlists, style);
    const std::optional<CrateCollection> again = readRekordboxXml(written, style);
    FUZZ_CHECK(again.has_value(), written);
    std::vector<const CrateTrack*> againTracks;
    for (const CrateTrack& track : again->tracks) againTracks.push_back(&track);
    FUZZ_CHECK(rekordboxXmlText(againTracks, again->playlists, style) == written, written);
  }
  return 0;
}
