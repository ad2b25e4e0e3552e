// Process environment, UTF-8 on both sides.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::platform {

// The variable's value, or nothing when it is unset. An empty value is returned as "".
std::optional<std::string> getEnv(std::string_view name);

// Sets the variable for this process and every child started afterwards. An empty name,
// or a NUL byte in the name or the value, fails and sets nothing: cut short at the NUL, the
// text would set a different variable or value than the one asked for.
Status setEnv(std::string_view name, std::string_view value);

// Seam for logic that reads and writes the environment, so tests need not touch the
// real one.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  virtual Status set(std::string_view name, std::string_view value) = 0;
};

// The process environment behind the seam.
Environment& processEnvironment();

// The value of the first of `names` that holds a non-empty value in `env`, or "".
std::string firstSetValue(const Environment& env, std::initializer_list<std::string_view> names);

}  // namespace tunevane::platform
