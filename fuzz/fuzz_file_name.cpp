// Track names from the services become file names. Whatever the name, its file-name form
// is one path element (no separator, never "." or ".."), holds none of the characters
// Windows refuses, no line break and no white space at either end or in runs, does not end
// in a dot or a blank, and is its own file-name form again. Under any folder, the track's
// file lies directly in that folder.
#include "core/path.h"
#include "core/unicode_space.h"
#include "fuzz_support.h"
#include "library/file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string_view name = fuzz::asText(data, size);
  const std::string base = sanitizeFileName(name);

  FUZZ_CHECK(base != "." && base != "..", base);
  FUZZ_CHECK(base.find_first_of("/\\<>:\"|?*\n\r\t") == std::string::npos, base);
  FUZZ_CHECK(base.empty() || (base.back() != '.' && base.back() != ' '), base);
  FUZZ_CHECK(trimUnicodeSpace(base) == base, base);
  FUZZ_CHECK(base.find("  ") == std::string::npos, base);
  FUZZ_CHECK(sanitizeFileName(base) == base, base);

  const std::string file = base + ".mp3";
  for (PathStyle style : {PathStyle::posix, PathStyle::windows}) {
    const std::string folder = style == PathStyle::windows ? "C:\\lib\\DJ\\List" : "/lib/DJ/List";
    const std::string path = joinPath({folder, file}, style);
    FUZZ_CHECK(parentPath(path, style) == folder, path);
    FUZZ_CHECK(path.ends_with(file), path);
  }
  return 0;
}
