// Turning one finished event into its console line.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "log/logger.h"
#include "platform/clock.h"

namespace tunevane::logrender {

// One field with its value already in line form (bare, quoted, JSON or digits). The
// field named "error" is shown first and, colour allowed, bold and red.
struct Field {
  std::string name;
  std::string value;
};

inline constexpr char kErrorFieldName[] = "error";

// "2025-03-07T21:04:05+01:00"; "Z" in place of a zero offset.
std::string formatRfc3339(const platform::LocalTime& time);

// The whole line, ending in a line feed. `colour` is asked before each coloured piece.
// `message` is shown as it stands apart from repairing bad UTF-8.
std::string renderLine(Level level, const platform::LocalTime& time, std::string_view message,
                       std::span<const Field> fields, const std::function<bool()>& colour);

// A line of the plain logger: "YYYY/MM/DD hh:mm:ss text message\n".
std::string renderPlainLine(const platform::LocalTime& time, std::string_view text,
                            std::string_view errorMessage);

}  // namespace tunevane::logrender
