#include "console/embedded_env.h"

#include <array>

#include "console/logger.h"

namespace tunevane {

namespace {

constexpr std::string_view kAsciiSpace = " \t\n\v\f\r";

// The white space characters beyond ASCII, in UTF-8: NEL, no-break space, ogham space,
// the typographic spaces U+2000..U+200A, line and paragraph separators, narrow no-break,
// medium mathematical and ideographic space.
constexpr std::array<std::string_view, 19> kWideSpace = {
    "\xc2\x85",     "\xc2\xa0",     "\xe1\x9a\x80", "\xe2\x80\x80", "\xe2\x80\x81",
    "\xe2\x80\x82", "\xe2\x80\x83", "\xe2\x80\x84", "\xe2\x80\x85", "\xe2\x80\x86",
    "\xe2\x80\x87", "\xe2\x80\x88", "\xe2\x80\x89", "\xe2\x80\x8a", "\xe2\x80\xa8",
    "\xe2\x80\xa9", "\xe2\x80\xaf", "\xe2\x81\x9f", "\xe3\x80\x80",
};

// Length of the white space character that `text` starts with (atEnd: ends with), or 0.
size_t spaceLength(std::string_view text, bool atEnd) {
  if (text.empty()) return 0;
  if (kAsciiSpace.find(atEnd ? text.back() : text.front()) != std::string_view::npos) return 1;
  for (std::string_view space : kWideSpace) {
    if (atEnd ? text.ends_with(space) : text.starts_with(space)) return space.size();
  }
  return 0;
}

std::string_view trimSpace(std::string_view text) {
  while (size_t n = spaceLength(text, false)) text.remove_prefix(n);
  while (size_t n = spaceLength(text, true)) text.remove_suffix(n);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseEnvText(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = trimSpace(content.substr(0, end));
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = trimSpace(line.substr(0, equals));
    std::string_view value = trimSpace(line.substr(equals + 1));
    // Setting a variable without a name fails everywhere; such a line is not a pair.
    if (name.empty()) continue;
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    pairs.emplace_back(name, value);
  }
  return pairs;
}

void loadEmbeddedEnv(std::string_view content, platform::Environment& env) {
  if (content.empty()) return;
  long long count = 0;
  for (const auto& [name, value] : parseEnvText(content)) {
    // The outcome is not checked: a name the system refuses simply stays unset.
    (void)env.set(name, value);
    ++count;
  }
  if (count >= 1) {
    appLogger().info().msg("loaded " + std::to_string(count) + " env vars from embedded .env");
  }
}

}  // namespace tunevane
