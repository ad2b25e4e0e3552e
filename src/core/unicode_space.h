// White space as Unicode defines it (the White_Space property), on UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/utf8.h"

namespace tunevane {

// Tab to carriage return, space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029,
// U+202F, U+205F and U+3000.
bool isUnicodeSpace(char32_t c);

// `text` without the white space at both ends. Bytes that are not valid UTF-8 are never
// white space, so they stop the trimming.
std::string_view trimUnicodeSpace(std::string_view text);

// The pieces of `text` between runs of white space; none when it holds only white space.
std::vector<std::string_view> splitAtUnicodeSpace(std::string_view text);

}  // namespace tunevane
