#include "platform/console_sgr.h"

#include <optional>

namespace tunevane::platform {

namespace {

// ANSI numbers colours red = 1, green = 2, blue = 4; the console has them the other way.
std::uint16_t consoleColour(int ansi) {
  std::uint16_t bits = 0;
  if ((ansi & 1) != 0) bits |= kAttributeRed;
  if ((ansi & 2) != 0) bits |= kAttributeGreen;
  if ((ansi & 4) != 0) bits |= kAttributeBlue;
  return bits;
}

struct ColourState {
  std::optional<std::uint16_t> foreground;  // the saved one when empty
  bool bold = false;

  void apply(int code) {
    if (code == 0) {
      *this = ColourState{};
    } else if (code == 1) {
      bold = true;
    } else if (code == 22) {
      bold = false;
    } else if (code >= 30 && code <= 37) {
      foreground = consoleColour(code - 30);
    } else if (code == 39) {
      foreground.reset();
    } else if (code >= 90 && code <= 97) {
      foreground = static_cast<std::uint16_t>(consoleColour(code - 90) | kAttributeIntensity);
    }
  }

  std::uint16_t attributes(std::uint16_t saved) const {
    std::uint16_t result = saved;
    if (foreground) result = static_cast<std::uint16_t>((saved & ~kForegroundMask) | *foreground);
    if (bold) result |= kAttributeIntensity;
    return result;
  }
};

// Reads the parameters of a sequence starting at `line[at]` (the escape character).
// Returns the position after its final "m", or nothing when it is not such a sequence.
std::optional<size_t> parseSequence(std::string_view line, size_t at, std::vector<int>& codes) {
  codes.clear();
  size_t i = at + 1;
  if (i >= line.size() || line[i] != '[') return std::nullopt;
  ++i;
  int value = 0;
  bool any = false;
  for (; i < line.size(); ++i) {
    const char c = line[i];
    if (c >= '0' && c <= '9') {
      if (value < 10000) value = value * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      codes.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (c == 'm') {
      codes.push_back(any ? value : 0);
      return i + 1;
    } else {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<ConsoleTextRun> splitColourRuns(std::string_view line,
                                            std::uint16_t savedAttributes) {
  std::vector<ConsoleTextRun> runs;
  ColourState state;
  std::vector<int> codes;
  auto append = [&](std::string_view text) {
    if (text.empty()) return;
    const std::uint16_t attributes = state.attributes(savedAttributes);
    if (!runs.empty() && runs.back().attributes == attributes) {
      runs.back().text += text;
    } else {
      runs.push_back({std::string(text), attributes});
    }
  };
  size_t start = 0;
  size_t at = line.find('\x1b');
  while (at != std::string_view::npos) {
    if (auto end = parseSequence(line, at, codes)) {
      append(line.substr(start, at - start));
      for (int code : codes) state.apply(code);
      start = *end;
      at = line.find('\x1b', start);
    } else {
      at = line.find('\x1b', at + 1);
    }
  }
  append(line.substr(start));
  return runs;
}

}  // namespace tunevane::platform
