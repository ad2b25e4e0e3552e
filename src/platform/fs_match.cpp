#include "platform/fs_match.h"

namespace tunevane::platform {

bool matchWildcard(std::string_view pattern, std::string_view name) {
  // Greedy scan with one back-track point: on a mismatch, the last '*' takes one more
  // byte of the name. Linear in practice, and never exponential.
  size_t p = 0;
  size_t n = 0;
  size_t starP = std::string_view::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tunevane::platform
