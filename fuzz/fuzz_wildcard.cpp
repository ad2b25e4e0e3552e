// Wildcard matching of entry names from the disk (track files are named after outside
// data) against a reference matcher. Input: pattern NUL name.
#include "fuzz_support.h"
#include "platform/fs_match.h"

namespace {

// Plain dynamic programming over prefixes: slow, but obviously right.
bool referenceMatch(std::string_view pattern, std::string_view name) {
  std::vector<bool> row(name.size() + 1, false);  // prefix of pattern vs prefixes of name
  row[0] = true;
  for (const char p : pattern) {
    std::vector<bool> next(name.size() + 1, false);
    if (p == '*') {
      bool any = false;
      for (std::size_t n = 0; n <= name.size(); ++n) next[n] = any = any || row[n];
    } else {
      for (std::size_t n = 1; n <= name.size(); ++n) next[n] = row[n - 1] && name[n - 1] == p;
    }
    row = std::move(next);
  }
  return row[name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = tunevane::fuzz::splitParts(tunevane::fuzz::asText(data, size));
  const std::string_view pattern = tunevane::fuzz::part(parts, 0);
  const std::string_view name = tunevane::fuzz::part(parts, 1);
  if (pattern.size() * name.size() > 1 << 20) return 0;  // keeps the reference quick
  FUZZ_CHECK(tunevane::platform::matchWildcard(pattern, name) == referenceMatch(pattern, name),
             std::string(pattern) + " vs " + std::string(name));
  return 0;
}
