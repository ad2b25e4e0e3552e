// The embedded environment file's text form: every pair it yields is one line's name and
// value (the name may be empty: still a pair, which the system then refuses), and a pair
// written back in quotes reads back unchanged.
#include "core/unicode_space.h"
#include "fuzz_support.h"
#include "log/embedded_env.h"
#include "support/fake_environment.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  tunevane::fuzz::silenceAppLogger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string_view content = fuzz::asText(data, size);
  const auto pairs = parseEnvText(content);
  for (const auto& [name, value] : pairs) {
    FUZZ_CHECK(name.find('=') == std::string::npos, name);
    FUZZ_CHECK(name.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
    FUZZ_CHECK(name.empty() || name.front() != '#', name);
    FUZZ_CHECK(trimUnicodeSpace(name) == name, name);
    const std::string line = name + "=\"" + value + "\"";
    const auto again = parseEnvText(line);
    FUZZ_CHECK(again.size() == 1 && again[0].first == name && again[0].second == value, line);
  }

  testing::FakeEnvironment env;
  loadEmbeddedEnv(content, env);
  FUZZ_CHECK(env.sets() == static_cast<int>(pairs.size()));
  return 0;
}
