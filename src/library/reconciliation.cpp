#include "library/reconciliation.h"

#include <algorithm>

#include "core/path.h"
#include "core/unicode_space.h"

namespace tunevane {

namespace {

constexpr std::size_t kSpotifyIdLength = 22;

void replaceAll(std::string& text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
}

}  // namespace

std::string sanitizeDBPlaylistName(std::string_view id, std::string_view name,
                                   PathStyle style) {
  std::string result;
  if (id.size() == kSpotifyIdLength) {
    result = withRefusedCharactersReplaced(name, style);
    replaceAll(result, ' ', '-');
    replaceAll(result, '/', '-');
    replaceAll(result, '\\', '-');
    return result;
  }
  result = withRefusedCharactersReplaced(trimUnicodeSpace(name), style);
  replaceAll(result, '/', '-');
  std::erase(result, ' ');
  replaceAll(result, '\\', '-');
  return result;
}

bool isUsableDJName(std::string_view dj, PathStyle style) { return isPlainPathElement(dj, style); }

}  // namespace tunevane
