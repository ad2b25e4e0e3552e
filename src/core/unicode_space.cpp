#include "core/unicode_space.h"

#include <cstddef>

namespace tunevane {

namespace {

using Decoded = Utf8CodePoint;

Decoded decodeFirst(std::string_view text) { return decodeUtf8(text); }

// The code point that ends `text`, found by stepping back over continuation bytes.
Decoded decodeLast(std::string_view text) {
  for (std::size_t back = 1; back <= 4 && back <= text.size(); ++back) {
    const auto b = static_cast<unsigned char>(text[text.size() - back]);
    if ((b & 0xC0) == 0x80) continue;
    Decoded d = decodeFirst(text.substr(text.size() - back));
    if (d.length != back) return {};
    return d;
  }
  return {};
}

}  // namespace

bool isUnicodeSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trimUnicodeSpace(std::string_view text) {
  for (;;) {
    Decoded d = decodeFirst(text);
    if (d.length == 0 || !isUnicodeSpace(d.c)) break;
    text.remove_prefix(d.length);
  }
  for (;;) {
    Decoded d = decodeLast(text);
    if (d.length == 0 || !isUnicodeSpace(d.c)) break;
    text.remove_suffix(d.length);
  }
  return text;
}

std::vector<std::string_view> splitAtUnicodeSpace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const Decoded d = decodeFirst(text.substr(at));
    if (d.length == 0 || !isUnicodeSpace(d.c)) {
      at += d.length == 0 ? 1 : d.length;
      continue;
    }
    if (at > start) pieces.push_back(text.substr(start, at - start));
    at += d.length;
    start = at;
  }
  if (at > start) pieces.push_back(text.substr(start, at - start));
  return pieces;
}

}  // namespace tunevane
