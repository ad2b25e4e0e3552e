/*
 * Turns text into forms fit for a log line: messages, bare or quoted field values, and JSON
 * strings. Messages and quoted values are first repaired as UTF-8, then walked one code point at a
 * time, so that a character is either copied whole or replaced by an escape. JSON strings are
 * scanned byte by byte instead and rely on the caller having repaired the text. No state is kept
 * between calls.
 */
#include "log/log_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "core/utf8.h"
#include "log/log_printable_table.h"

namespace tunevane::logtext {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Writes exactly `digits` lower-case digits, highest first, padded with zeros; higher bits are
// dropped. 0x1b with 4 digits takes shifts 12, 8, 4 and 0 and gives "001b".
void appendHex(std::string& out, std::uint32_t value, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
    out.push_back(kHexDigits[(value >> shift) & 0xF]);
  }
}

// The space and all bytes from 0x7F up fail the range test, so text that passes is plain ASCII and
// needs no UTF-8 repair.
bool isBare(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7E && byte != '"' && byte != '\\';
  });
}

// The quoted form's escape of a control character (C0, DEL, C1); false for others.
bool appendControlEscape(std::string& out, char32_t cp) {
  switch (cp) {
    case 0x07: out.append("\\a"); return true;
    case 0x08: out.append("\\b"); return true;
    case 0x0C: out.append("\\f"); return true;
    case 0x0A: out.append("\\n"); return true;
    case 0x0D: out.append("\\r"); return true;
    case 0x09: out.append("\\t"); return true;
    case 0x0B: out.append("\\v"); return true;
    default: break;
  }
  if (cp < 0x20 || cp == 0x7F) {
    out.append("\\x");
    appendHex(out, cp, 2);
    return true;
  }
  if (cp >= 0x80 && cp <= 0x9F) {
    out.append("\\u");
    appendHex(out, cp, 4);
    return true;
  }
  return false;
}

// Backslashes and quotes pass unchanged, so the result is for reading, not for decoding back.
void appendEscapingControls(std::string& out, std::string_view text, bool keepLineFeeds) {
  const std::string repaired = repairUtf8(text);
  std::string_view rest = repaired;
  while (!rest.empty()) {
    char32_t cp = 0;
    const std::size_t length = decodeUtf8(rest, cp);  // never 0: the text was repaired
    // The line feed test has to come first: appendControlEscape appends while it tests, so calling
    // it would already have written "\n" as an escape.
    if ((keepLineFeeds && cp == 0x0A) || !appendControlEscape(out, cp)) {
      out.append(rest.substr(0, length));
    }
    rest.remove_prefix(length);
  }
}

}  // namespace

void appendMessage(std::string& out, std::string_view text) {
  appendEscapingControls(out, text, true);
}

std::string oneLine(std::string_view text) {
  std::string out;
  appendEscapingControls(out, text, false);
  return out;
}

bool isPrintable(char32_t codePoint) {
  // Finds the first range that starts after the code point; only the range before it can hold the
  // point. This needs the table sorted by `first`, without overlaps. With ranges 10-20 and 30-40,
  // 25 finds the second, steps back to the first and fails, as 25 > 20.
  auto it = std::upper_bound(std::begin(kPrintableRanges), std::end(kPrintableRanges),
                             static_cast<std::uint32_t>(codePoint),
                             [](std::uint32_t cp, const CodeRange& r) { return cp < r.first; });
  // The code point lies before the first range, and std::prev would leave the table.
  if (it == std::begin(kPrintableRanges)) return false;
  return codePoint <= std::prev(it)->last;
}

std::string_view printableUnicodeVersion() { return kPrintableUnicodeVersion; }

void appendTextValue(std::string& out, std::string_view text) {
  if (isBare(text)) {
    out.append(text);
    return;
  }
  // isBare refuses empty text, so without this return it would come out as a pair of quotes.
  if (text.empty()) return;
  std::string repaired = repairUtf8(text);
  std::string_view rest = repaired;
  out.push_back('"');
  while (!rest.empty()) {
    char32_t cp = 0;
    std::size_t length = decodeUtf8(rest, cp);  // never 0: the text was repaired
    // Unlike in messages, the quote and backslash are escaped here, so the closing quote cannot be
    // confused with one in the text.
    switch (cp) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case 0x07: out.append("\\a"); break;
      case 0x08: out.append("\\b"); break;
      case 0x0C: out.append("\\f"); break;
      case 0x0A: out.append("\\n"); break;
      case 0x0D: out.append("\\r"); break;
      case 0x09: out.append("\\t"); break;
      case 0x0B: out.append("\\v"); break;
      default:
        if (cp < 0x20 || cp == 0x7F) {
          out.append("\\x");
          appendHex(out, cp, 2);
        } else if (isPrintable(cp)) {
          out.append(rest.substr(0, length));
        } else if (cp <= 0xFFFF) {
          out.append("\\u");
          appendHex(out, cp, 4);
        } else {
          // Four digits cannot hold a code point above 0xFFFF: an unprintable 0xE0001 becomes
          // "\U000e0001".
          out.append("\\U");
          appendHex(out, cp, 8);
        }
    }
    rest.remove_prefix(length);
  }
  out.push_back('"');
}

void appendJsonString(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    // Each `continue` moves on the for loop, past the plain copy at its end.
    switch (byte) {
      case '"': out.append("\\\""); continue;
      case '\\': out.append("\\\\"); continue;
      case 0x08: out.append("\\b"); continue;
      case 0x0C: out.append("\\f"); continue;
      case 0x0A: out.append("\\n"); continue;
      case 0x0D: out.append("\\r"); continue;
      case 0x09: out.append("\\t"); continue;
      default: break;
    }
    if (byte < 0x20) {
      out.append("\\u00");
      appendHex(out, byte, 2);
      continue;
    }
    // U+2028 and U+2029 (E2 80 A8 / E2 80 A9) end lines in some readers: escape them.
    if (byte == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
         static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
      out.append(static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029");
      // Skips the two continuation bytes; the loop's own step passes the first.
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(byte));
  }
  out.push_back('"');
}

}  // namespace tunevane::logtext
