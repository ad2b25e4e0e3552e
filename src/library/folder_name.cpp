/*
 * Both builders make one path element out of a title: the refused characters go first, then blanks
 * are handled by service and both slashes become "-". Their results have to agree for the same
 * playlist, because a folder made under one rule is looked up under the other.
 */
#include "library/folder_name.h"

#include <algorithm>

#include "core/unicode_space.h"
#include "library/playlist.h"

namespace tunevane {

namespace {

constexpr std::size_t kSpotifyIdLength = 22;

std::string replaced(std::string text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from) {
      out += to;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

bool isSpotifyId(std::string_view id) { return id.size() == kSpotifyIdLength; }

std::string playlistFolderName(std::string_view serviceName, std::string_view type,
                               PathStyle style) {
  std::string name = withRefusedCharactersReplaced(serviceName, style);
  // Spotify names keep their words apart with "-"; other names lose their blanks.
  if (type == kPlaylistTypeSpotify) name = replaced(std::move(name), ' ', "-");
  // A Spotify name has no blanks left by now, so the removal only affects others: "Road Trip/90s"
  // gives "Road-Trip-90s" for Spotify and "RoadTrip-90s" otherwise.
  return replaced(replaced(replaced(std::move(name), ' ', ""), '/', "-"), '\\', "-");
}

std::string sanitizeDBPlaylistName(std::string_view id, std::string_view name,
                                   PathStyle style) {
  std::string result;
  if (isSpotifyId(id)) {
    result = withRefusedCharactersReplaced(name, style);
    std::ranges::replace(result, ' ', '-');
    std::ranges::replace(result, '/', '-');
    std::ranges::replace(result, '\\', '-');
    return result;
  }
  // Trimming takes any Unicode white space off the ends; the erase below removes only the plain
  // blank.
  result = withRefusedCharactersReplaced(trimUnicodeSpace(name), style);
  std::ranges::replace(result, '/', '-');
  std::erase(result, ' ');
  std::ranges::replace(result, '\\', '-');
  return result;
}

}  // namespace tunevane
