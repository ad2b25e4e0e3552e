#include "library/file_name.h"

#include <algorithm>
#include <array>

#include "core/unicode_space.h"

namespace tunevane {

namespace {

// Bytes a name keeps as they are: printable ASCII but the replaced characters.
constexpr auto kKeptBytes = [] {
  std::array<bool, 256> kept{};
  for (int c = 0x20; c <= 0x7E; ++c) kept[c] = true;
  for (unsigned char c : std::string_view("/\\<>:\"|?*")) kept[c] = false;
  return kept;
}();

// The common name that none of the rules below changes: printable ASCII without the
// replaced characters, single blanks inside, nothing to drop at either end. Every track
// name of every run passes here, so it is one table look per byte.
bool needsNoChange(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.back() == '.') return false;
  bool blank = false;
  for (char c : name) {
    if (!kKeptBytes[static_cast<unsigned char>(c)]) return false;
    const bool isBlank = c == ' ';
    if (isBlank && blank) return false;
    blank = isBlank;
  }
  return true;
}

}  // namespace

std::string sanitizeFileName(std::string_view name) {
  if (needsNoChange(name)) {
    // With room for the extension every caller appends.
    std::string same;
    same.reserve(name.size() + 8);
    same.append(name);
    return same;
  }
  std::string text(name);
  // Separators first, then the characters Windows refuses in names; one "-" each.
  for (char reserved : {'/', '\\', '<', '>', ':', '"', '|', '?', '*'}) {
    std::ranges::replace(text, reserved, '-');
  }
  for (char lineBreak : {'\n', '\r', '\t'}) std::ranges::replace(text, lineBreak, ' ');

  // Every run of white space becomes one blank; none at either end.
  std::string folded;
  for (std::string_view piece : splitAtUnicodeSpace(text)) {
    if (!folded.empty()) folded += ' ';
    folded += piece;
  }

  // Windows drops trailing dots and blanks from names: drop them here, so the path we
  // look for is the path the file gets.
  while (!folded.empty() && (folded.back() == '.' || folded.back() == ' ')) folded.pop_back();
  return folded;
}

}  // namespace tunevane
