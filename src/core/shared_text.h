// Text that never changes once made, held once by all its copies: the folder of a
// playlist's hundreds of tracks is one string, not one per track.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace tunevane {

class SharedText {
 public:
  SharedText() = default;
  // A string given makes new text of its own; copying a SharedText shares it.
  SharedText(std::string text)  // NOLINT: a string reads as its text
      : text_(text.empty() ? nullptr : std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}  // NOLINT

  const std::string& str() const { return text_ ? *text_ : none(); }
  operator const std::string&() const { return str(); }  // NOLINT
  operator std::string_view() const { return str(); }    // NOLINT
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }
  // Whether both are copies of one text (not merely equal texts).
  bool sharesTextWith(const SharedText& other) const { return text_ == other.text_; }

  friend bool operator==(const SharedText& a, std::string_view b) { return a.str() == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
    return out << text.str();
  }

 private:
  static const std::string& none() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;  // null for the empty text
};

}  // namespace tunevane
