#include "core/json_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/ascii.h"
#include "core/utf8.h"

namespace tunevane {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes a string holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlainStringBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

bool isPlainStringByte(char c) { return kPlainStringBytes[static_cast<unsigned char>(c)]; }

}  // namespace

// A byte below 0x20, at or above 0x80, a quote or a backslash ends the run. Sixteen bytes
// are looked at in one go where the processor has SSE2 (every x86-64 has), eight
// elsewhere, the last few one by one.
std::size_t JsonReader::plainRunEnd(std::string_view text, std::size_t at) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i space = _mm_set1_epi8(' ');
  while (at + 16 <= text.size()) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    // Compared as signed bytes, those at or above 0x80 are below the space too.
    const __m128i ends = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
        _mm_cmplt_epi8(bytes, space));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
    if (mask != 0) return at + static_cast<std::size_t>(std::countr_zero(mask));
    at += 16;
  }
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
  const auto hasZeroByte = [](std::uint64_t word) { return (word - kOnes) & ~word & kHighs; };
  while (std::endian::native == std::endian::little && at + 8 <= text.size()) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + at, sizeof word);
    const std::uint64_t ends = ((word - kOnes * 0x20) & ~word & kHighs) | (word & kHighs) |
                               hasZeroByte(word ^ (kOnes * '"')) |
                               hasZeroByte(word ^ (kOnes * '\\'));
    // The lowest marked byte is the first that ends the run: the tricks above can mark a
    // byte falsely only above one they mark rightly (little-endian words).
    if (ends != 0) return at + static_cast<std::size_t>(std::countr_zero(ends)) / 8;
    at += 8;
  }
  while (at < text.size() && isPlainStringByte(text[at])) ++at;
  return at;
}

namespace {

// A number the grammar allows that a double cannot hold: too large, where one too small
// reads as 0. Both are "out of range" to from_chars; the first significant digit's
// decimal place tells them apart.
bool overflowsDouble(std::string_view number) {
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  (void)end;
  if (error != std::errc::result_out_of_range) return false;
  std::size_t i = number.front() == '-' ? 1 : 0;
  const std::size_t integerStart = i;
  while (i < number.size() && isDigit(number[i])) ++i;
  long long place = 0;
  bool significant = false;
  for (std::size_t k = integerStart; k < i && !significant; ++k) {
    if (number[k] != '0') {
      place = static_cast<long long>(i - k) - 1;
      significant = true;
    }
  }
  if (i < number.size() && number[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < number.size() && isDigit(number[i])) ++i;
    for (std::size_t k = fractionStart; k < i && !significant; ++k) {
      if (number[k] != '0') {
        place = -static_cast<long long>(k - fractionStart + 1);
        significant = true;
      }
    }
  }
  if (!significant) return false;
  long long exponent = 0;
  bool negative = false;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    for (; i < number.size(); ++i) {
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1'000'000'000);
    }
  }
  return place + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

JsonReader::JsonReader(std::string_view text, Mode mode) : text_(text), mode_(mode) {
  if (mode_ == Mode::decoding && text_.starts_with("\xEF\xBB\xBF")) at_ = 3;
}

void JsonReader::skipWhiteSpaceRun() {
  while (at_ < text_.size()) {
    const char c = text_[at_];
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
    ++at_;
  }
}

bool JsonReader::fail(std::string_view why) {
  if (!failed_) {
    failed_ = true;
    error_ = std::string(why) + " at byte " + std::to_string(at_);
  }
  return false;
}

bool JsonReader::scanLiteral(std::string_view word) {
  if (text_.substr(at_, word.size()) != word) return fail("invalid literal");
  at_ += word.size();
  return true;
}

bool JsonReader::readNull() {
  if (peek() != Kind::null) return fail("expected null");
  return scanLiteral("null");
}

bool JsonReader::readBoolean(bool& value) {
  if (peek() != Kind::boolean) return fail("expected true or false");
  value = text_[at_] == 't';
  return scanLiteral(value ? "true" : "false");
}

bool JsonReader::readString(std::string& out) {
  if (peek() != Kind::string) return fail("expected a string");
  // Most strings hold nothing to decode: taken in one piece.
  const std::size_t end = plainStringEnd(text_, at_);
  if (end != std::string_view::npos) {
    out.assign(text_.data() + at_ + 1, end - at_ - 1);
    at_ = end + 1;
    return true;
  }
  out.clear();
  return scanString(&out);
}

// At the opening quote; the decoded text goes to `out` unless it is null.
bool JsonReader::scanString(std::string* out) {
  ++at_;
  for (;;) {
    const std::size_t run = plainRunEnd(text_, at_);
    if (out != nullptr) out->append(text_.data() + at_, run - at_);
    at_ = run;
    if (at_ >= text_.size()) return fail("unterminated string");
    const auto c = static_cast<unsigned char>(text_[at_]);
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c < 0x20) return fail("control character in a string");
    if (c >= 0x80) {
      char32_t ignored = 0;
      const std::size_t length = decodeUtf8(text_.substr(at_), ignored);
      if (length == 0) {
        if (mode_ == Mode::decoding) return fail("ill-formed UTF-8 in a string");
        if (out != nullptr) appendUtf8(*out, kReplacementCharacter);
        ++at_;
        continue;
      }
      if (out != nullptr) out->append(text_.data() + at_, length);
      at_ += length;
      continue;
    }
    // A backslash.
    if (++at_ >= text_.size()) return fail("unterminated string");
    char decoded = 0;
    switch (text_[at_]) {
      case '"': decoded = '"'; break;
      case '\\': decoded = '\\'; break;
      case '/': decoded = '/'; break;
      case 'b': decoded = '\b'; break;
      case 'f': decoded = '\f'; break;
      case 'n': decoded = '\n'; break;
      case 'r': decoded = '\r'; break;
      case 't': decoded = '\t'; break;
      case 'u':
        if (!scanUnicodeEscape(out)) return false;
        continue;
      default: return fail("invalid escape in a string");
    }
    if (out != nullptr) *out += decoded;
    ++at_;
  }
}

// At the 'u' of "\uXXXX"; a high surrogate must be followed by the escape of a low one.
bool JsonReader::scanUnicodeEscape(std::string* out) {
  const auto hex4 = [this](std::size_t from) -> long {
    if (from + 4 > text_.size()) return -1;
    long value = 0;
    for (std::size_t i = from; i < from + 4; ++i) {
      const int digit = hexDigitValue(text_[i]);
      if (digit < 0) return -1;
      value = value * 16 + digit;
    }
    return value;
  };
  const long first = hex4(at_ + 1);
  if (first < 0) return fail("invalid \\u escape");
  at_ += 5;
  char32_t cp = static_cast<char32_t>(first);
  if (first >= 0xDC00 && first <= 0xDFFF) {
    if (mode_ == Mode::decoding) return fail("lone low surrogate");
    cp = kReplacementCharacter;
  } else if (first >= 0xD800 && first <= 0xDBFF) {
    const long second = text_.substr(at_, 2) == "\\u" ? hex4(at_ + 2) : -1;
    if (second >= 0xDC00 && second <= 0xDFFF) {
      at_ += 6;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(second) - 0xDC00);
    } else if (mode_ == Mode::decoding) {
      return fail("high surrogate without its low one");
    } else {
      // The escape after it, if any, stands on its own.
      cp = kReplacementCharacter;
    }
  }
  if (out != nullptr) appendUtf8(*out, cp);
  return true;
}

bool JsonReader::readNumber(std::string_view& text) {
  if (peek() != Kind::number) return fail("expected a number");
  const std::size_t start = at_;
  const auto digits = [this] {
    const std::size_t from = at_;
    while (at_ < text_.size() && isDigit(text_[at_])) ++at_;
    return at_ - from;
  };
  if (text_[at_] == '-') ++at_;
  if (at_ < text_.size() && text_[at_] == '0') {
    ++at_;
  } else if (digits() == 0) {
    return fail("invalid number");
  }
  bool simple = at_ - start <= 18;
  if (at_ < text_.size() && text_[at_] == '.') {
    ++at_;
    if (digits() == 0) return fail("invalid number");
    simple = false;
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    ++at_;
    if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
    if (digits() == 0) return fail("invalid number");
    simple = false;
  }
  text = text_.substr(start, at_ - start);
  if (!simple && mode_ == Mode::decoding && overflowsDouble(text)) return fail("number overflow");
  return true;
}

bool JsonReader::enterObject() {
  if (peek() != Kind::object) return fail("expected an object");
  ++at_;
  open_.push_back({true, true});
  return true;
}

bool JsonReader::enterArray() {
  if (peek() != Kind::array) return fail("expected an array");
  ++at_;
  open_.push_back({false, true});
  return true;
}

// Past white space to the character after it: a member separator, a closing bracket or
// the next value. Returns false at the end of the text.
bool JsonReader::atToken(char& c) {
  skipWhiteSpace();
  if (at_ >= text_.size()) return false;
  c = text_[at_];
  return true;
}

// Called once per member of every object of the text: kept to plain steps.
bool JsonReader::nextMemberName(std::string_view* name) {
  if (failed_) return false;
  if (open_.empty() || !open_.back().object) return fail("not inside an object");
  char c = 0;
  if (!atToken(c)) return fail("unexpected end of text");
  if (c == '}') {
    ++at_;
    open_.pop_back();
    return false;
  }
  if (open_.back().first) {
    open_.back().first = false;
  } else if (c == ',') {
    ++at_;
    if (!atToken(c)) return fail("unexpected end of text");
  } else {
    return fail("expected ','");
  }
  if (c != '"') return fail("expected a member name");
  // Most names hold nothing to decode: they are handed out where they lie.
  const std::size_t end = plainStringEnd(text_, at_);
  if (end != std::string_view::npos) {
    if (name != nullptr) *name = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
  } else if (name == nullptr) {
    if (!scanString(nullptr)) return false;
  } else {
    name_.clear();
    if (!scanString(&name_)) return false;
    *name = name_;
  }
  if (!atToken(c)) return fail("unexpected end of text");
  if (c != ':') return fail("expected ':'");
  ++at_;
  return true;
}

bool JsonReader::nextElement() {
  if (failed_) return false;
  if (open_.empty() || open_.back().object) return fail("not inside an array");
  char c = 0;
  if (atToken(c) && c == ']') {
    ++at_;
    open_.pop_back();
    return false;
  }
  if (open_.back().first) {
    open_.back().first = false;
    return true;
  }
  if (at_ >= text_.size()) return fail("unexpected end of text");
  if (c != ',') return fail("expected ','");
  ++at_;
  return true;
}

bool JsonReader::skipValue() {
  const std::size_t base = open_.size();
  std::string_view number;
  for (;;) {
    switch (peek()) {
      case Kind::object: enterObject(); break;
      case Kind::array: enterArray(); break;
      case Kind::string: {
        // Most strings hold nothing to decode: passed over in one step.
        const std::size_t end = plainStringEnd(text_, at_);
        if (end != std::string_view::npos) {
          at_ = end + 1;
        } else if (!scanString(nullptr)) {
          return false;
        }
        break;
      }
      case Kind::number:
        if (!readNumber(number)) return false;
        break;
      case Kind::boolean:
        if (!scanLiteral(text_[at_] == 't' ? "true" : "false")) return false;
        break;
      case Kind::null:
        if (!scanLiteral("null")) return false;
        break;
      case Kind::invalid:
        return failed_ ? false : fail(at_ >= text_.size() ? "unexpected end of text" : "expected a value");
    }
    // On to the next value inside the containers entered here, leaving each that ends.
    for (;;) {
      if (open_.size() == base) return !failed_;
      const bool more = open_.back().object ? nextMemberName(nullptr) : nextElement();
      if (failed_) return false;
      if (more) break;
    }
  }
}

bool JsonReader::finish() {
  if (failed_) return false;
  skipWhiteSpace();
  // nlohmann's reader takes a NUL byte where a token may start for the end of the text.
  const bool nulEnds = mode_ == Mode::decoding && at_ < text_.size() && text_[at_] == '\0';
  if (at_ != text_.size() && !nulEnds) return fail("unexpected text after the value");
  return true;
}

std::string_view jsonKindName(JsonReader::Kind kind) {
  switch (kind) {
    case JsonReader::Kind::null: return "a null";
    case JsonReader::Kind::boolean: return "a boolean";
    case JsonReader::Kind::number: return "a number";
    case JsonReader::Kind::string: return "a string";
    case JsonReader::Kind::array: return "an array";
    case JsonReader::Kind::object: return "an object";
    case JsonReader::Kind::invalid: break;
  }
  return "nothing";
}

}  // namespace tunevane
