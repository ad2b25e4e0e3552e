// Turning the colour sequences of a console line into text runs with Windows console text
// attributes, for consoles that do not process escape sequences themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tunevane::platform {

// Text attribute bits, with the values the Windows console uses.
inline constexpr std::uint16_t kAttributeBlue = 0x0001;
inline constexpr std::uint16_t kAttributeGreen = 0x0002;
inline constexpr std::uint16_t kAttributeRed = 0x0004;
inline constexpr std::uint16_t kAttributeIntensity = 0x0008;
inline constexpr std::uint16_t kForegroundMask = 0x000F;

struct ConsoleTextRun {
  std::string text;
  std::uint16_t attributes = 0;

  bool operator==(const ConsoleTextRun&) const = default;
};

// Splits `line` at its "ESC [ n ; ... m" sequences into runs of plain text, each with the
// attributes in effect for it. Every line starts from `savedAttributes`, the console's
// attributes before the program wrote anything; 0 (or no number) returns to them.
// 1 is bold (intensity), 22 ends it; 30-37 and 90-97 set the foreground colour (90 is
// dark grey), 39 the saved one; the background always stays. Other numbers change
// nothing, and an escape character that does not start such a sequence stays in the text.
// Empty runs are left out; neighbouring runs with equal attributes are joined.
std::vector<ConsoleTextRun> splitColourRuns(std::string_view line, std::uint16_t savedAttributes);

}  // namespace tunevane::platform
