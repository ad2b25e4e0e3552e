// A short, stable name derived from a text.
#pragma once

#include <string>
#include <string_view>

namespace tunevane {

// 16 lower-case hex digits (64-bit FNV-1a of the bytes): the same text always gives the
// same name, and different texts practically never share one. Not for secrets.
std::string shortHash(std::string_view text);

}  // namespace tunevane
