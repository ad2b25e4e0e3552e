// Lexical path helpers shared by every subsystem.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tunevane {

// How paths are spelled: POSIX uses '/', Windows accepts '/' and '\' and writes '\',
// and knows volume names ("C:", "\\server\share").
enum class PathStyle { posix, windows };

// The style of the platform the program is built for, as its C++ library's paths know it.
PathStyle nativePathStyle();

// Lexical cleaning: repeated separators become one, "." elements are dropped, a ".."
// element removes the one before it (at the root it is dropped). An empty result is ".".
// On Windows a relative result whose first element holds a colon starts with ".\", so that
// it never reads as a drive.
std::string cleanPath(std::string_view path, PathStyle style = nativePathStyle());

// Joins the non-empty elements with the style's separator and cleans the result.
// All elements empty gives the empty text.
std::string joinPath(std::initializer_list<std::string_view> elements,
                     PathStyle style = nativePathStyle());
std::string joinPath(const std::vector<std::string>& elements, PathStyle style = nativePathStyle());

// Joins one folder with many names: each result is the text joinPath({folder, name})
// gives, made without looking at the folder again when the name is a plain element
// (isPlainPathElement) and the folder is already clean. A playlist's hundreds of track
// files are joined to its folder on every run.
class FolderJoin {
 public:
  explicit FolderJoin(std::string_view folder, PathStyle style = nativePathStyle());
  std::string operator()(std::string_view name) const;
  // Whether the join of `name` is the folder, a separator and the name as it is: the
  // path then names the folder's entry `name`.
  bool keepsAsIs(std::string_view name) const;
  // The join of a name that keepsAsIs, made without asking again.
  std::string joinKeptAsIs(std::string_view name) const;

 private:
  std::string folder_;
  std::string prefix_;  // the folder and a separator, or empty: every name takes joinPath
  PathStyle style_;
};

// The path less its last element, cleaned ("." when there is none).
std::string parentPath(std::string_view path, PathStyle style = nativePathStyle());

// True when `name` is one plain path element: not empty, not "." or "..", no separator
// and no NUL byte, and on Windows no drive prefix, no character that Windows refuses in names, no trailing
// dot or blank, and no reserved device name (CON, PRN, AUX, NUL, COM0-9, LPT0-9, also
// with an extension).
bool isPlainPathElement(std::string_view name, PathStyle style = nativePathStyle());

// `name` as Windows accepts it in a folder: on Windows each character it refuses in names
// (< > : " | ? * and the control characters U+0001 to U+001F) becomes "-"; elsewhere the
// name stays as it is. A NUL byte stays, for the checks that refuse it outright.
std::string withRefusedCharactersReplaced(std::string_view name,
                                          PathStyle style = nativePathStyle());

// True for a name that Windows takes as a device rather than a file: CON, PRN, AUX, NUL,
// COM0-9, COM¹²³, LPT0-9, LPT¹²³ in any letter case, also followed by an extension.
bool isReservedWindowsName(std::string_view name);

// `name` without the dots and blanks at its end, which Windows drops when it resolves a
// path element.
std::string_view withoutTrailingDotsAndBlanks(std::string_view name);

// `name` as a folder holds it: on Windows without the trailing dots and blanks, so that
// a path built from it is the one that tools which mend such names (yt-dlp) write to.
std::string storedElementName(std::string_view name, PathStyle style = nativePathStyle());

// The key by which a folder finds an entry: two names with equal keys address the same
// entry. POSIX: the name itself, byte for byte. Windows: trailing dots and blanks dropped
// and letter case ignored the way its file systems do (each UTF-16 unit mapped to its
// simple upper case; characters beyond the Basic Multilingual Plane as they are).
std::string entryNameKey(std::string_view name, PathStyle style = nativePathStyle());

}  // namespace tunevane
