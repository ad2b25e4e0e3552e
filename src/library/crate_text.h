// The texts of the files DJ software imports: an M3U8 list per playlist folder, and a
// rekordbox XML collection of the whole library. Pure: data in, text out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"

namespace tunevane {

// One track of a list or of the collection.
struct CrateTrack {
  std::string path;      // the audio file, absolute
  std::string fileName;  // its name in its playlist's folder
  std::string title;
  std::string artists;   // joined with ", "; may be empty
  std::string album;
  std::string format;    // "mp3" or "wav"
  std::int64_t durationMs = -1;  // -1: unknown
};

// The line after "#EXTM3U" that marks a list as this program's. Only such a list is ever
// replaced: any other file under a list's name is the DJ's own.
inline constexpr std::string_view kM3u8OwnLine =
    "# Tunevane: every run rewrites this list; edit playlists in your DJ software\n";

// "#EXTM3U", kM3u8OwnLine, then per track "#EXTINF:<seconds>,<artists> - <title>" (-1 seconds when
// unknown; the title alone without artists) and the file's name, which is relative to the
// list beside it. UTF-8 without a byte order mark, lines ended by "\n".
std::string m3u8ListText(std::span<const CrateTrack> tracks);

// A playlist of the collection: its DJ, its name, and its tracks as indexes into the
// collection's tracks, in the service's order.
struct CratePlaylistRef {
  std::string dj;
  std::string name;
  std::vector<std::size_t> tracks;
};

// The rekordbox address of an absolute path: "file://localhost/" and the path with "/"
// as separator (a Windows path keeps its drive letter: "file://localhost/C:/..."), each
// byte outside the unreserved characters percent-encoded as UTF-8.
std::string rekordboxLocation(std::string_view path, PathStyle style = nativePathStyle());

// The rekordbox XML library ("DJ_PLAYLISTS" version 1.0.0): every track once in
// COLLECTION with TrackID 1..n in the order given (by address: a library's tracks are
// not copied again); PLAYLISTS holds the ROOT folder, a
// folder per DJ in the order the DJs first appear, and in it a playlist per entry of
// `playlists`, its tracks by TrackID.
std::string rekordboxXmlText(std::span<const CrateTrack* const> tracks,
                             std::span<const CratePlaylistRef> playlists,
                             PathStyle style = nativePathStyle());

// rekordboxXmlText one track at a time, for a library whose tracks are not all held as
// CrateTrack at once: `tracks` is the number addTrack will be called with; then finish.
class RekordboxXml {
 public:
  explicit RekordboxXml(std::size_t tracks, PathStyle style = nativePathStyle());
  void addTrack(const CrateTrack& track);  // TrackID: 1 for the first added, and so on
  std::string finish(std::span<const CratePlaylistRef> playlists) &&;

 private:
  std::string text_;
  std::size_t added_ = 0;
  PathStyle style_;
};

// Whether `head`, the beginning of a file, is a list this program wrote (its second line
// is kM3u8OwnLine).
bool isOwnM3u8List(std::string_view head);

// Whether `head`, the beginning of a file, is a collection this program wrote: its
// PRODUCT is this program (a rekordbox export names rekordbox).
bool isOwnRekordboxXml(std::string_view head);

// A collection read back: its tracks, and its playlists with their tracks as indexes
// into them.
struct CrateCollection {
  std::vector<CrateTrack> tracks;
  std::vector<CratePlaylistRef> playlists;
};

// The collection in `text` as rekordboxXmlText wrote it; nullopt when `text` is no
// collection of this program's. A track whose address cannot be read is left out of
// its playlists.
std::optional<CrateCollection> readRekordboxXml(std::string_view text,
                                                PathStyle style = nativePathStyle());

}  // namespace tunevane
