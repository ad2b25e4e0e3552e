// Splitting captured output into lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunevane::testing {

// The lines of `text` without their line feeds. A text that ends with a line feed has no
// empty line after it; the empty text has no lines.
inline std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return lines;
}

}  // namespace tunevane::testing
