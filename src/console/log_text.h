// Text handling for log lines: UTF-8 repair, the bare-or-quoted value form and JSON
// strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tunevane::logtext {

// Length of the well-formed UTF-8 sequence at the start of `text` (1 to 4) with its code
// point in `codePoint`; 0 when the first byte does not begin one (overlong forms,
// surrogates and values above U+10FFFF are not well-formed).
std::size_t decodeUtf8(std::string_view text, char32_t& codePoint);

// Appends `codePoint` encoded as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// `text` with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string repairUtf8(std::string_view text);

// Letters, marks, numbers, punctuation and symbols of any script, and the ASCII space.
bool isPrintable(char32_t codePoint);

// Appends a text value: bare when it is made of visible ASCII only (no quote, no
// backslash), nothing when empty, otherwise in quoted form. Bad UTF-8 is repaired first.
void appendTextValue(std::string& out, std::string_view text);

// Appends `text` as a JSON string, leaving non-ASCII characters and "<>&" unchanged.
// `text` must be well-formed UTF-8.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace tunevane::logtext
