// The environment file compiled into the program, copied into the process environment.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"

namespace tunevane {

// The name=value pairs of an environment file, in file order. Lines are split at "\n" and
// trimmed; empty lines, lines starting with '#' and lines without '=' are skipped. Name and
// value are trimmed (the name may end up empty), and a value of two or more characters
// wrapped in double quotes loses them. Nothing else is unquoted, unescaped or expanded.
std::vector<std::pair<std::string, std::string>> parseEnvText(std::string_view content);

// Sets every pair of `content` in `env`, later lines winning, and logs how many were
// handed over, whether or not the system took them (an empty name, or a NUL byte in a
// name or value, is refused). Values are never logged.
void loadEmbeddedEnv(std::string_view content, platform::Environment& env);

}  // namespace tunevane
