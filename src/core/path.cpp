#include "core/path.h"

namespace tunevane {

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

}  // namespace

std::string cleanPath(std::string_view path, PathStyle style) {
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
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += sep;
    out += parts[k];
  }
  if (out.size() == volume.size()) out += '.';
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
  return any ? cleanPath(joined, style) : std::string();
}

std::string joinPath(std::initializer_list<std::string_view> elements, PathStyle style) {
  std::vector<std::string> copy;
  copy.reserve(elements.size());
  for (std::string_view element : elements) copy.emplace_back(element);
  return joinPath(copy, style);
}

std::string parentPath(std::string_view path, PathStyle style) {
  const size_t volumeLength = volumeNameLength(path, style);
  size_t end = path.size();
  while (end > volumeLength && !isSeparator(path[end - 1], style)) --end;
  std::string dir(path.substr(0, end));
  return cleanPath(dir, style);
}

bool isPlainPathElement(std::string_view name, PathStyle style) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\') return false;
  }
  if (style == PathStyle::windows) {
    for (unsigned char c : name) {
      if (c < 0x20) return false;
      switch (c) {
        case '<': case '>': case ':': case '"': case '|': case '?': case '*':
          return false;
        default:
          break;
      }
    }
    // Windows silently drops trailing dots and blanks, so such a name would address
    // a different folder than the one it spells.
    if (name.back() == '.' || name.back() == ' ') return false;
  }
  return true;
}

}  // namespace tunevane
