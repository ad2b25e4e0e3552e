#include "library/file_name.h"

#include "core/unicode_space.h"

namespace tunevane {

namespace {

void replaceAll(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

// The common name that none of the rules below changes: printable ASCII without the
// replaced characters, single blanks inside, nothing to drop at either end.
bool needsNoChange(std::string_view name) {
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.back() == '.') return false;
  char previous = 0;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
    switch (c) {
      case '/': case '\\': case '<': case '>': case ':': case '"': case '|': case '?': case '*':
        return false;
      default:
        break;
    }
    if (c == ' ' && previous == ' ') return false;
    previous = c;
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
    replaceAll(text, reserved, '-');
  }
  for (char lineBreak : {'\n', '\r', '\t'}) replaceAll(text, lineBreak, ' ');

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
