#include "log/log_json.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/utf8.h"
#include "log/log_text.h"

namespace tunevane::logjson {

namespace {

// Deeper nesting is refused rather than risking the stack.
constexpr int kMaxDepth = 1000;

// A recursive-descent reader that writes each value out as it goes. Objects are the
// exception: their members are collected and sorted before they are written.
class Reencoder {
 public:
  explicit Reencoder(std::string_view text) : text_(text) {}

  Result<std::string> run() {
    std::string out;
    skipSpace();
    if (!value(out, 0)) return fail(error_);
    skipSpace();
    if (pos_ < text_.size()) return fail(unexpected("after the top-level value"));
    return out;
  }

 private:
  bool value(std::string& out, int depth) {
    if (pos_ >= text_.size()) return endOfInput();
    char c = text_[pos_];
    switch (c) {
      case '{': return object(out, depth + 1);
      case '[': return array(out, depth + 1);
      case '"': {
        std::string decoded;
        if (!string(decoded)) return false;
        logtext::appendJsonString(out, decoded);
        return true;
      }
      case 't': return literal(out, "true");
      case 'f': return literal(out, "false");
      case 'n': return literal(out, "null");
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return number(out);
        return failAt(unexpected("looking for the beginning of a value"));
    }
  }

  bool object(std::string& out, int depth) {
    if (depth > kMaxDepth) return failAt("nesting deeper than " + std::to_string(kMaxDepth));
    ++pos_;  // '{'
    std::vector<std::pair<std::string, std::string>> members;
    skipSpace();
    if (peek('}')) {
      ++pos_;
      out.append("{}");
      return true;
    }
    for (;;) {
      skipSpace();
      if (pos_ >= text_.size()) return endOfInput();
      if (text_[pos_] != '"')
        return failAt(unexpected("looking for the beginning of an object key"));
      std::string key;
      if (!string(key)) return false;
      skipSpace();
      if (pos_ >= text_.size()) return endOfInput();
      if (text_[pos_] != ':') return failAt(unexpected("after an object key"));
      ++pos_;
      skipSpace();
      std::string member;
      if (!value(member, depth)) return false;
      members.emplace_back(std::move(key), std::move(member));
      skipSpace();
      if (pos_ >= text_.size()) return endOfInput();
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == '}') {
        ++pos_;
        break;
      }
      return failAt(unexpected("after an object value"));
    }
    // Byte order; members with equal keys keep the order in which they were written.
    std::stable_sort(members.begin(), members.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    out.push_back('{');
    for (std::size_t i = 0; i < members.size(); ++i) {
      if (i > 0) out.push_back(',');
      logtext::appendJsonString(out, members[i].first);
      out.push_back(':');
      out.append(members[i].second);
    }
    out.push_back('}');
    return true;
  }

  bool array(std::string& out, int depth) {
    if (depth > kMaxDepth) return failAt("nesting deeper than " + std::to_string(kMaxDepth));
    ++pos_;  // '['
    out.push_back('[');
    skipSpace();
    if (peek(']')) {
      ++pos_;
      out.push_back(']');
      return true;
    }
    for (bool first = true;; first = false) {
      if (!first) out.push_back(',');
      skipSpace();
      if (!value(out, depth)) return false;
      skipSpace();
      if (pos_ >= text_.size()) return endOfInput();
      if (text_[pos_] == ',') {
        ++pos_;
        continue;
      }
      if (text_[pos_] == ']') {
        ++pos_;
        break;
      }
      return failAt(unexpected("after an array element"));
    }
    out.push_back(']');
    return true;
  }

  bool literal(std::string& out, std::string_view word) {
    for (char expected : word) {
      if (pos_ >= text_.size()) return endOfInput();
      if (text_[pos_] != expected) return failAt(unexpected("in literal " + std::string(word)));
      ++pos_;
    }
    out.append(word);
    return true;
  }

  // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?, copied as written.
  bool number(std::string& out) {
    std::size_t start = pos_;
    if (peek('-')) ++pos_;
    if (pos_ >= text_.size()) return endOfInput();
    if (text_[pos_] == '0') {
      ++pos_;
    } else if (isDigit()) {
      while (isDigit()) ++pos_;
    } else {
      return failAt(unexpected("in numeric literal"));
    }
    if (peek('.')) {
      ++pos_;
      if (pos_ >= text_.size()) return endOfInput();
      if (!isDigit()) return failAt(unexpected("after decimal point in numeric literal"));
      while (isDigit()) ++pos_;
    }
    if (peek('e') || peek('E')) {
      ++pos_;
      if (peek('+') || peek('-')) ++pos_;
      if (pos_ >= text_.size()) return endOfInput();
      if (!isDigit()) return failAt(unexpected("in exponent of numeric literal"));
      while (isDigit()) ++pos_;
    }
    out.append(text_.substr(start, pos_ - start));
    return true;
  }

  // Reads a string token into `decoded` (UTF-8; bad bytes and lone surrogates become
  // U+FFFD).
  bool string(std::string& decoded) {
    ++pos_;  // opening quote
    for (;;) {
      if (pos_ >= text_.size()) return endOfInput();
      auto byte = static_cast<unsigned char>(text_[pos_]);
      if (byte == '"') {
        ++pos_;
        return true;
      }
      if (byte < 0x20) return failAt(unexpected("in string literal"));
      if (byte == '\\') {
        if (!escape(decoded)) return false;
        continue;
      }
      char32_t cp = 0;
      std::size_t length = decodeUtf8(text_.substr(pos_), cp);
      if (length == 0) {
        appendUtf8(decoded, 0xFFFD);
        ++pos_;
      } else {
        decoded.append(text_.substr(pos_, length));
        pos_ += length;
      }
    }
  }

  bool escape(std::string& decoded) {
    ++pos_;  // backslash
    if (pos_ >= text_.size()) return endOfInput();
    char c = text_[pos_++];
    switch (c) {
      case '"': decoded.push_back('"'); return true;
      case '\\': decoded.push_back('\\'); return true;
      case '/': decoded.push_back('/'); return true;
      case 'b': decoded.push_back('\b'); return true;
      case 'f': decoded.push_back('\f'); return true;
      case 'n': decoded.push_back('\n'); return true;
      case 'r': decoded.push_back('\r'); return true;
      case 't': decoded.push_back('\t'); return true;
      case 'u': break;
      default: --pos_; return failAt(unexpected("in string escape code"));
    }
    char32_t unit;
    if (!hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate counts only when a low one follows as the next escape.
      if (pos_ + 1 < text_.size() && text_[pos_] == '\\' && text_[pos_ + 1] == 'u') {
        std::size_t mark = pos_;
        pos_ += 2;
        char32_t low;
        if (!hex4(low)) return false;
        if (low >= 0xDC00 && low <= 0xDFFF) {
          appendUtf8(decoded, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
          return true;
        }
        pos_ = mark;  // the next escape stands on its own
      }
      appendUtf8(decoded, 0xFFFD);
      return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) unit = 0xFFFD;
    appendUtf8(decoded, unit);
    return true;
  }

  bool hex4(char32_t& unit) {
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos_ >= text_.size()) return endOfInput();
      char c = text_[pos_];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return failAt(unexpected("in \\u hexadecimal character escape"));
      }
      unit = unit * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    return true;
  }

  void skipSpace() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r')) {
      ++pos_;
    }
  }

  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool isDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }

  std::string unexpected(const std::string& where) const {
    auto byte = static_cast<unsigned char>(text_[pos_]);
    std::string shown;
    if (byte >= 0x20 && byte < 0x7F) {
      shown = std::string("'") + static_cast<char>(byte) + "'";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      shown = std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 0xF];
    }
    return "invalid character " + shown + " " + where + " at offset " + std::to_string(pos_);
  }

  bool endOfInput() { return failAt("unexpected end of JSON input"); }

  bool failAt(std::string reason) {
    error_ = std::move(reason);
    return false;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace

Result<std::string> reencode(std::string_view json) { return Reencoder(json).run(); }

}  // namespace tunevane::logjson
