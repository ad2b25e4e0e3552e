// UTF-8 decoding, encoding and repair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunevane {

// U+FFFD, what a byte that is not well-formed UTF-8 is read as.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4) with its code
// point in `codePoint`; 0 when the first byte does not begin one (overlong forms,
// surrogates and values above U+10FFFF are not well-formed).
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint);

// The same as one value: the code point at the start of `text` and its length in bytes; a
// length of 0 when the bytes there are not valid UTF-8 (or `text` is empty).
struct Utf8CodePoint {
  char32_t c = 0;
  std::size_t length = 0;
};
Utf8CodePoint decodeUtf8(std::string_view text);

// Appends `codePoint` encoded as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

}  // namespace tunevane
