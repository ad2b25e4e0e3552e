/*
 * Splits name=value text into pairs and passes them to the process environment in text order.
 * Parsing only collects; the loader sets, counts and logs the total.
 */
#include "log/embedded_env.h"

#include "core/unicode_space.h"
#include "log/logger.h"

namespace tunevane {

std::vector<std::pair<std::string, std::string>> parseEnvText(std::string_view content) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = trimUnicodeSpace(content.substr(0, end));
    // A last line without a line break gives npos, and npos + 1 would wrap to 0 and loop forever,
    // so the remainder is dropped whole.
    content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);

    if (line.empty() || line.front() == '#') continue;
    // The first '=' splits: A=b=c gives the value b=c.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view name = trimUnicodeSpace(line.substr(0, equals));
    std::string_view value = trimUnicodeSpace(line.substr(equals + 1));
    // The size test keeps a lone quote from counting as both ends.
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
    // The outcome is not checked: a pair the system refuses simply sets nothing.
    (void)env.set(name, value);
    ++count;
  }
  if (count >= 1) {
    appLogger().info().msg("loaded " + std::to_string(count) + " env vars from embedded .env");
  }
}

}  // namespace tunevane
