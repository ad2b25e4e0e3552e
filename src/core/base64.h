// Base64 with the standard alphabet.
#pragma once

#include <string>
#include <string_view>

namespace tunevane {

// Standard alphabet (A-Z a-z 0-9 + /), padded with '=' to a multiple of four.
std::string base64Encode(std::string_view bytes);

}  // namespace tunevane
