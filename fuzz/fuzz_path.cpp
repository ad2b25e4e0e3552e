// Path cleaning and joining in both spellings. Input: base NUL element NUL other path.
//  - cleaning is idempotent and leaves no empty, "." or misplaced ".." element;
//  - a plain element joined under a clean base stays directly under it, as itself;
//  - the parent of a cleaned path is clean;
//  - with the characters Windows refuses replaced, a name is plain on Windows wherever it
//    was plain on POSIX, unless only its end or a device name stands in the way.
#include <cctype>

#include "core/path.h"
#include "fuzz_support.h"

namespace {

using namespace tunevane;

char separatorOf(PathStyle style) { return style == PathStyle::windows ? '\\' : '/'; }

// Two clean folder paths naming the same folder: equal, or equal once a separator ends
// both (a share's root is spelled with or without the closing separator).
bool sameFolder(const std::string& a, const std::string& b, PathStyle style) {
  const char sep = separatorOf(style);
  return a == b || cleanPath(a + sep, style) == cleanPath(b + sep, style);
}

// The elements after the volume name, as cleaning leaves them.
void checkCleanForm(const std::string& clean, PathStyle style) {
  FUZZ_CHECK(!clean.empty());
  FUZZ_CHECK(cleanPath(clean, style) == clean, clean);
  if (style == PathStyle::posix) {
    FUZZ_CHECK(clean.find("//") == std::string::npos, clean);
    FUZZ_CHECK(clean == "/" || clean.back() != '/', clean);
  } else {
    FUZZ_CHECK(clean.find('/') == std::string::npos, clean);
  }
  // Past a leading run of ".." (relative paths only), no "." or ".." element is left.
  const char sep = separatorOf(style);
  const bool rooted = clean.front() == sep;
  bool leading = !rooted;
  std::size_t start = 0;
  if (style == PathStyle::windows && clean.starts_with("\\\\")) {
    // "\\server\share" is the volume: its names are not elements.
    const std::size_t share = clean.find(sep, 2);
    start = share == std::string::npos ? clean.size() + 1 : clean.find(sep, share + 1) + 1;
    if (start == 0) start = clean.size() + 1;
  } else if (style == PathStyle::windows && clean.size() >= 2 && clean[1] == ':' &&
             std::isalpha(static_cast<unsigned char>(clean[0]))) {
    start = 2;  // the drive
    leading = clean.size() == 2 || clean[2] != sep;
  }
  while (start <= clean.size()) {
    std::size_t end = clean.find(sep, start);
    if (end == std::string::npos) end = clean.size();
    const std::string_view element = std::string_view(clean).substr(start, end - start);
    if (element == "..") {
      FUZZ_CHECK(leading, clean);
    } else {
      leading = false;
      // ".", "C:.", or the "." that keeps ".\c:" from reading as a drive.
      if (element == ".") {
        FUZZ_CHECK(clean.size() <= 3 || (style == PathStyle::windows && start == 0 &&
                                         clean.find(':') < clean.find(sep, 2)),
                   clean);
      }
    }
    start = end + 1;
  }
}

void checkStyle(std::string_view base, std::string_view element, std::string_view other,
                PathStyle style) {
  for (std::string_view path : {base, element, other}) {
    checkCleanForm(cleanPath(path, style), style);
  }
  const std::string parent = parentPath(other, style);
  FUZZ_CHECK(cleanPath(parent, style) == parent, parent);

  const std::string replaced = withRefusedCharactersReplaced(element, style);
  FUZZ_CHECK(replaced.size() == element.size(), replaced);
  FUZZ_CHECK(withRefusedCharactersReplaced(replaced, style) == replaced, replaced);
  if (style == PathStyle::posix) FUZZ_CHECK(replaced == element, replaced);
  if (style == PathStyle::windows && isPlainPathElement(element, PathStyle::posix) &&
      !element.ends_with('.') && !element.ends_with(' ') && !isReservedWindowsName(replaced)) {
    FUZZ_CHECK(isPlainPathElement(replaced, style), replaced);
  }

  if (!isPlainPathElement(element, style)) return;
  // A plain element is one element: no separator, not "." or "..", and cleaning keeps it.
  FUZZ_CHECK(element.find('/') == std::string_view::npos &&
                 element.find('\\') == std::string_view::npos,
             element);
  FUZZ_CHECK(element != "." && element != "..", element);
  FUZZ_CHECK(cleanPath(element, style) == element, element);
  if (style == PathStyle::windows) FUZZ_CHECK(isPlainPathElement(element, PathStyle::posix));

  // Bases are clean paths (the library folder and what was joined under it).
  if (cleanPath(base, style) != base) return;
  const std::string joined = joinPath({base, element}, style);
  FUZZ_CHECK(joined.ends_with(element), joined);
  const std::string_view before =
      std::string_view(joined).substr(0, joined.size() - element.size());
  FUZZ_CHECK(before.empty() || before.back() == separatorOf(style) ||
                 (style == PathStyle::windows && before.size() == 2 && before[1] == ':'),
             joined);
  FUZZ_CHECK(sameFolder(parentPath(joined, style), std::string(base), style), joined);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  for (PathStyle style : {PathStyle::posix, PathStyle::windows}) {
    checkStyle(fuzz::part(parts, 0), fuzz::part(parts, 1), fuzz::part(parts, 2), style);
  }
  return 0;
}
