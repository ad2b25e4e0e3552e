#include "platform/env.h"

namespace tunevane::platform {

namespace {
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override { return getEnv(name); }
  Status set(std::string_view name, std::string_view value) override { return setEnv(name, value); }
};
}  // namespace

Environment& processEnvironment() {
  static ProcessEnvironment environment;
  return environment;
}

std::string firstSetValue(const Environment& env, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (std::optional<std::string> value = env.get(name); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace tunevane::platform
