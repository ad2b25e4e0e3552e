// Percent-encoding (RFC 3986): the bytes an address cannot carry as they are, written as
// "%" and two upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace tunevane {

// The unreserved characters, which never need encoding: ASCII letters, digits, "-", ".",
// "_" and "~".
constexpr bool isUnreservedUrlByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

// Appends `byte` encoded: "%2F".
void appendPercentEncoded(std::string& out, unsigned char byte);

// `text` with every byte that `keep` refuses encoded.
std::string percentEncode(std::string_view text, bool (*keep)(unsigned char));

// The decoded form of a percent-encoded text; a "%" not followed by two hex digits stays.
std::string percentDecode(std::string_view text);

}  // namespace tunevane
