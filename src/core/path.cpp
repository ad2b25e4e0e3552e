#include "core/path.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <utility>

#include "core/unicode_space.h"
#include "core/utf8.h"

namespace tunevane {

// The C++ library's preferred separator tells the platform's style, with no call into the
// system: the lexical rules need nothing else from the platform.
PathStyle nativePathStyle() {
  return std::filesystem::path::preferred_separator == '\\' ? PathStyle::windows
                                                             : PathStyle::posix;
}

namespace {

bool isSeparator(char c, PathStyle style) {
  return c == '/' || (style == PathStyle::windows && c == '\\');
}

char separatorOf(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the Windows volume name at the start of `path`: "C:" or "\\server\share".
size_t volumeNameLength(std::string_view path, PathStyle style) {
  if (style != PathStyle::windows) return 0;
  if (path.size() >= 2 && path[1] == ':' && isLetter(path[0])) return 2;
  if (path.size() >= 5 && isSeparator(path[0], style) && isSeparator(path[1], style) &&
      !isSeparator(path[2], style) && path[2] != '.') {
    // UNC: \\server\share — the volume runs to the separator after the share name.
    size_t n = 3;
    while (n < path.size() && !isSeparator(path[n], style)) ++n;
    if (n >= path.size() - 1) return 0;
    ++n;
    if (isSeparator(path[n], style)) return 0;
    while (n < path.size() && !isSeparator(path[n], style)) ++n;
    return n;
  }
  return 0;
}

// Whether cleanPath gives `path` back as it is, by a cheap look that says yes only for
// the shape nearly every path here has: rooted, elements one separator apart, none of them
// empty, "." or "..", nothing after the last. Track paths are made by the hundred
// thousand; anything else takes the full rules.
bool isPlainlyClean(std::string_view path, PathStyle style) {
  const bool windows = style == PathStyle::windows;
  std::size_t start = 1;
  if (windows) {
    if (path.size() < 4 || !isLetter(path[0]) || path[1] != ':' || path[2] != '\\') return false;
    start = 3;
  } else if (path.size() < 2 || path[0] != '/') {
    return false;
  }
  // Windows writes its own separator: a "/" is rewritten.
  if (windows && path.find('/') != std::string_view::npos) return false;
  const char sep = separatorOf(style);
  for (std::size_t at = start;;) {
    const std::size_t end = std::min(path.find(sep, at), path.size());
    const std::size_t length = end - at;
    if (length == 0 || (length <= 2 && path[at] == '.' && path[end - 1] == '.')) return false;
    if (end == path.size()) return true;
    at = end + 1;
  }
}

std::string cleanJoined(std::string joined, PathStyle style) {
  if (isPlainlyClean(joined, style)) return joined;
  return cleanPath(joined, style);
}

}  // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
  if (isPlainlyClean(path, style)) return std::string(path);
  const char sep = separatorOf(style);
  const size_t volumeLength = volumeNameLength(path, style);
  std::string volume(path.substr(0, volumeLength));
  if (style == PathStyle::windows) {
    for (char& c : volume) {
      if (c == '/') c = '\\';
    }
  }
  std::string_view rest = path.substr(volumeLength);
  const bool rooted = !rest.empty() && isSeparator(rest[0], style);

  std::vector<std::string_view> parts;
  size_t dotdotFloor = 0;  // leading ".." elements of a relative path stay
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && isSeparator(rest[i], style)) ++i;
    size_t start = i;
    while (i < rest.size() && !isSeparator(rest[i], style)) ++i;
    std::string_view element = rest.substr(start, i - start);
    if (element.empty() || element == ".") continue;
    if (element == "..") {
      if (parts.size() > dotdotFloor) {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(element);
        dotdotFloor = parts.size();
      }
      continue;
    }
    parts.push_back(element);
  }

  std::string out = volume;
  if (rooted) out += sep;
  // A relative path whose first element holds a colon ("a\..\c:\x" cleans to "c:\x")
  // would read as a drive: keep it relative by a leading ".".
  if (style == PathStyle::windows && volume.empty() && !rooted && !parts.empty() &&
      parts.front().find(':') != std::string_view::npos) {
    out += '.';
    out += sep;
  }
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out += parts[k];
  }
  // Nothing after the volume: a drive alone means its current folder ("C:."), while a
  // share is a folder of its own and stays as it is (adding "." would rename it).
  const bool share = volume.size() >= 2 && isSeparator(volume[0], style);
  if (out.size() == volume.size() && !share) out += '.';
  return out;
}

std::string joinPath(const std::vector<std::string>& elements, PathStyle style) {
  std::string joined;
  bool any = false;
  for (const std::string& element : elements) {
    if (element.empty()) continue;
    if (any) joined += separatorOf(style);
    joined += element;
    any = true;
  }
  return any ? cleanJoined(std::move(joined), style) : std::string();
}

std::string joinPath(std::initializer_list<std::string_view> elements, PathStyle style) {
  std::string joined;
  std::size_t size = 0;
  for (std::string_view element : elements) size += element.size() + 1;
  joined.reserve(size);
  bool any = false;
  for (std::string_view element : elements) {
    if (element.empty()) continue;
    if (any) joined += separatorOf(style);
    joined += element;
    any = true;
  }
  return any ? cleanJoined(std::move(joined), style) : std::string();
}

FolderJoin::FolderJoin(std::string_view folder, PathStyle style)
    : folder_(folder), style_(style) {
  // The check looks only at emptiness and dots of each element, so what it says of the
  // folder with one plain name it says of the folder with any other.
  std::string sample = folder_;
  sample += separatorOf(style);
  sample += 'x';
  if (!folder_.empty() && isPlainlyClean(sample, style)) {
    sample.pop_back();
    prefix_ = std::move(sample);
  }
}

bool FolderJoin::keepsAsIs(std::string_view name) const {
  return !prefix_.empty() && isPlainPathElement(name, style_);
}

std::string FolderJoin::operator()(std::string_view name) const {
  return keepsAsIs(name) ? joinKeptAsIs(name) : joinPath({folder_, name}, style_);
}

std::string FolderJoin::joinKeptAsIs(std::string_view name) const {
  std::string path;
  path.reserve(prefix_.size() + name.size());
  path += prefix_;
  path += name;
  return path;
}

std::string parentPath(std::string_view path, PathStyle style) {
  const size_t volumeLength = volumeNameLength(path, style);
  size_t end = path.size();
  while (end > volumeLength && !isSeparator(path[end - 1], style)) --end;
  std::string dir(path.substr(0, end));
  return cleanPath(dir, style);
}

namespace {

bool isRefusedByWindows(unsigned char c) {
  if (c < 0x20) return true;
  switch (c) {
    case '<': case '>': case ':': case '"': case '|': case '?': case '*':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string withRefusedCharactersReplaced(std::string_view name, PathStyle style) {
  std::string out(name);
  if (style != PathStyle::windows) return out;
  for (char& c : out) {
    if (c != '\0' && isRefusedByWindows(static_cast<unsigned char>(c))) c = '-';
  }
  return out;
}

bool isPlainPathElement(std::string_view name, PathStyle style) {
  if (name.empty() || name == "." || name == "..") return false;
  // A NUL ends the name at every system call: it would name another entry. (Looked for
  // one byte value at a time: each look is a vectorised scan, and track names are many.)
  for (char c : {'/', '\\', '\0'}) {
    if (name.find(c) != std::string_view::npos) return false;
  }
  if (style == PathStyle::windows) {
    for (unsigned char c : name) {
      if (isRefusedByWindows(c)) return false;
    }
    // Windows silently drops trailing dots and blanks, so such a name would address
    // a different folder than the one it spells.
    if (name.back() == '.' || name.back() == ' ') return false;
    if (isReservedWindowsName(name)) return false;
  }
  return true;
}

bool isReservedWindowsName(std::string_view name) {
  // Windows looks at the part before the first dot, blanks at its end left out.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  std::string upper(base);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (!upper.starts_with("COM") && !upper.starts_with("LPT")) return false;
  const std::string_view number = std::string_view(upper).substr(3);
  if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
  // Superscript one, two and three (U+00B9, U+00B2, U+00B3) count as digits here.
  return number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

std::string_view withoutTrailingDotsAndBlanks(std::string_view name) {
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  return name;
}

std::string storedElementName(std::string_view name, PathStyle style) {
  if (style != PathStyle::windows) return std::string(name);
  return std::string(withoutTrailingDotsAndBlanks(name));
}

namespace {

struct UpperCaseRun {
  std::uint16_t first;
  std::uint16_t last;
  std::int32_t offset;
  std::uint16_t stride;
};

constexpr UpperCaseRun kUpperCaseRuns[] = {
#include "core/upper_case_table.inc"
};

char32_t simpleUpperCase(char32_t c) {
  if (c > 0xFFFF) return c;
  for (const UpperCaseRun& run : kUpperCaseRuns) {
    if (c < run.first) break;
    if (c <= run.last && (c - run.first) % run.stride == 0) {
      return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.offset);
    }
  }
  return c;
}

}  // namespace

std::string entryNameKey(std::string_view name, PathStyle style) {
  if (style != PathStyle::windows) return std::string(name);
  std::string_view rest = withoutTrailingDotsAndBlanks(name);
  std::string key;
  key.reserve(rest.size());
  while (!rest.empty()) {
    const Utf8CodePoint decoded = decodeUtf8(rest);
    if (decoded.length == 0) {
      // Not UTF-8: the byte stays as it is.
      key += rest.front();
      rest.remove_prefix(1);
      continue;
    }
    appendUtf8(key, simpleUpperCase(decoded.c));
    rest.remove_prefix(decoded.length);
  }
  return key;
}

}  // namespace tunevane
