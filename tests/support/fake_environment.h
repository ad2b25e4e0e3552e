// An in-memory process environment for logic that reads or writes variables.
#pragma once

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/env.h"

namespace tunevane::testing {

// Reads and writes meet in one private map, so a test can preset variables, run the logic and
// inspect the result without touching the real environment.
class FakeEnvironment final : public platform::Environment {
 public:
  FakeEnvironment() = default;
  // FakeEnvironment env{{"NAME", "value"}, ...}
  FakeEnvironment(std::initializer_list<std::pair<const std::string, std::string>> values)
      : values_(values) {}
  explicit FakeEnvironment(std::map<std::string, std::string> values)
      : values_(std::move(values)) {}

  // A variable set to "" is found and returned as an empty string; only a name never stored gives
  // nullopt.
  std::optional<std::string> get(std::string_view name) const override {
    auto it = values_.find(std::string(name));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  // Overwrites an existing value, and counts the call even if nothing changes.
  Status set(std::string_view name, std::string_view value) override {
    values_[std::string(name)] = std::string(value);
    ++sets_;
    return {};
  }

  // Refers to the live map, so later set() calls show through it.
  const std::map<std::string, std::string>& values() const { return values_; }
  // How many times set() was called.
  int sets() const { return sets_; }

 private:
  std::map<std::string, std::string> values_;
  int sets_ = 0;
};

}  // namespace tunevane::testing
