// Wildcard matching of one entry name, shared by both file-system back ends.
#pragma once

#include <string_view>

namespace tunevane::platform {

// True when `name` matches `pattern` as a whole: '*' stands for any run of bytes (the
// empty one included); every other byte must be equal, letter case included. No other
// character is special, so names holding '[', '?' or '\' match only themselves.
bool matchWildcard(std::string_view pattern, std::string_view name);

}  // namespace tunevane::platform
