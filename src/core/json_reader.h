// Reads a JSON text in one pass, value by value, without building a document: the
// decoder asks for the members it wants and skips the rest. It accepts exactly what
// nlohmann's reader accepts (a byte order mark first, strings of well-formed UTF-8, no
// number that overflows a double), so a text fails here when it fails there. Relaying
// another service's answer (into the log) takes what RFC 8259 allows instead: see Mode.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tunevane {

class JsonReader {
 public:
  enum class Kind { null, boolean, number, string, array, object, invalid };

  // decoding: what nlohmann's reader takes (a byte order mark first, a NUL byte for the
  // end of the text; ill-formed UTF-8, lone surrogates and numbers a double cannot hold
  // fail). relaying: exactly the JSON text of RFC 8259, numbers of any size included,
  // with ill-formed UTF-8 and lone surrogates read as U+FFFD: a body passed on as it came
  // must not be lost for a stray byte.
  enum class Mode { decoding, relaying };

  explicit JsonReader(std::string_view text, Mode mode = Mode::decoding);

  // The kind of the value that comes next, by its first character; invalid at the end of
  // the text, on a character no value starts with, or once the text has failed.
  Kind peek() {
    if (failed_) return Kind::invalid;
    skipWhiteSpace();
    return at_ < text_.size() ? kindAt(text_[at_]) : Kind::invalid;
  }

  // Each reads the value that comes next, which must be of its kind; false when it is
  // not, or when the text fails.
  bool readString(std::string& out);
  bool readNull();
  bool readBoolean(bool& value);
  // The value's text as written, checked against the number grammar.
  bool readNumber(std::string_view& text);
  // Checks and passes over the next value, whatever it holds.
  bool skipValue();

  // An object or array is entered, then walked: nextMember/nextElement say whether one
  // more member or element follows (after a member's name, its value is read or skipped
  // next); false when the container ends (it is then left) or the text fails. The name
  // stays valid until the next call of nextMember.
  bool enterObject();
  bool nextMember(std::string_view& name) {
    // Inline for the common member, which follows a comma in compact text and has a name
    // with nothing to decode and its colon right after it; anything else takes the
    // general steps.
    const std::size_t at = at_ + 1;
    if (!failed_ && at < text_.size() && text_[at_] == ',' && text_[at] == '"' &&
        !open_.empty() && open_.back().object && !open_.back().first) {
      const std::size_t end = plainStringEnd(text_, at);
      if (end != std::string_view::npos && end + 1 < text_.size() && text_[end + 1] == ':') {
        name = text_.substr(at + 1, end - at - 1);
        at_ = end + 2;
        return true;
      }
    }
    return nextMemberName(&name);
  }
  bool enterArray();
  bool nextElement();

  // After the last value: only white space may follow.
  bool finish();

  bool failed() const { return failed_; }
  // Where and why the text failed; empty while it has not.
  const std::string& error() const { return error_; }

 private:
  struct Open {
    bool object;
    bool first;
  };

  // Inline, as most texts have no white space between tokens and this runs before each.
  void skipWhiteSpace() {
    if (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) > ' ') return;
    skipWhiteSpaceRun();
  }
  void skipWhiteSpaceRun();
  // The kind of a value by its first character.
  static Kind kindAt(char first) {
    switch (first) {
      case '{': return Kind::object;
      case '[': return Kind::array;
      case '"': return Kind::string;
      case 't':
      case 'f': return Kind::boolean;
      case 'n': return Kind::null;
      default: return first == '-' || (first >= '0' && first <= '9') ? Kind::number : Kind::invalid;
    }
  }
  bool fail(std::string_view why);
  // The end of the run of bytes from `at` that a string holds as they are.
  static std::size_t plainRunEnd(std::string_view text, std::size_t at);
  // The closing quote of the string whose opening quote is at `open`, when the string
  // holds nothing to decode (most do); npos otherwise.
  static std::size_t plainStringEnd(std::string_view text, std::size_t open) {
    const std::size_t end = plainRunEnd(text, open + 1);
    return end < text.size() && text[end] == '"' ? end : std::string_view::npos;
  }
  bool scanString(std::string* out);
  bool scanUnicodeEscape(std::string* out);
  bool scanLiteral(std::string_view word);
  bool nextMemberName(std::string_view* name);
  bool atToken(char& c);

  std::string_view text_;
  Mode mode_;
  std::size_t at_ = 0;
  std::vector<Open> open_;  // the containers entered, innermost last
  std::string name_;        // a member name that had to be decoded
  bool failed_ = false;
  std::string error_;
};

// "a string", "an object": the kind with its article, as error messages name it.
std::string_view jsonKindName(JsonReader::Kind kind);

}  // namespace tunevane
