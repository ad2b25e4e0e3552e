/*
 * Builds log lines as strings and leaves writing them to the caller. The structured form joins
 * timestamp, level label, message and sorted fields, coloured where the callback agrees; the plain
 * form joins timestamp, text and error. Both share one date helper and differ in its separators.
 * Field values go in as given, so any quoting must be done before.
 */
#include "log/log_render.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/utf8.h"
#include "log/log_text.h"

namespace tunevane::logrender {

namespace {

constexpr int kGrey = 90;
constexpr int kRed = 31;
constexpr int kGreen = 32;
constexpr int kYellow = 33;
constexpr int kCyan = 36;
constexpr int kBold = 1;

// Asks `colour` anew for each piece, so it must hold a callable: an empty std::function throws
// when called.
std::string colourise(std::string_view piece, int code, const std::function<bool()>& colour) {
  if (!colour()) return std::string(piece);
  std::string out = "\x1b[" + std::to_string(code) + "m";
  out.append(piece);
  out.append("\x1b[0m");
  return out;
}

struct LevelStyle {
  const char* label;
  int colour;  // 0: none
  bool boldMessage;
};

LevelStyle styleOf(Level level) {
  switch (level) {
    case Level::debug: return {"DBG", 0, false};
    case Level::info: return {"INF", kGreen, true};
    case Level::warn: return {"WRN", kYellow, true};
    case Level::error: return {"ERR", kRed, true};
    case Level::fatal: return {"FTL", kRed, true};
  }
  return {"???", 0, false};
}

// The width is a minimum: 7 at width 2 gives 07, while 12345 at width 4 keeps its five digits. Any
// int fits the buffer at the widths used here.
void appendPadded(std::string& out, int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  out.append(buffer);
}

// YYYY<d>MM<d>DD<t>hh:mm:ss, zero-padded.
void appendDateTime(std::string& out, const platform::LocalTime& time, char dateSeparator,
                    char timeSeparator) {
  appendPadded(out, time.year, 4);
  out.push_back(dateSeparator);
  appendPadded(out, time.month, 2);
  out.push_back(dateSeparator);
  appendPadded(out, time.day, 2);
  out.push_back(timeSeparator);
  appendPadded(out, time.hour, 2);
  out.push_back(':');
  appendPadded(out, time.minute, 2);
  out.push_back(':');
  appendPadded(out, time.second, 2);
}

}  // namespace

std::string formatRfc3339(const platform::LocalTime& time) {
  std::string out;
  appendDateTime(out, time, '-', 'T');
  int offsetMinutes = time.utcOffsetSeconds / 60;  // seconds of an offset are not shown
  if (offsetMinutes == 0) {
    out.push_back('Z');
    return out;
  }
  // The sign is taken before the division into hours, which would lose it for offsets under an
  // hour: -1800 seconds is -30 minutes and gives -00:30.
  out.push_back(offsetMinutes < 0 ? '-' : '+');
  offsetMinutes = std::abs(offsetMinutes);
  appendPadded(out, offsetMinutes / 60, 2);
  out.push_back(':');
  appendPadded(out, offsetMinutes % 60, 2);
  return out;
}

std::string renderLine(Level level, const platform::LocalTime& time, std::string_view message,
                       std::span<const Field> fields, const std::function<bool()>& colour) {
  LevelStyle style = styleOf(level);
  std::vector<std::string> parts;
  parts.push_back(colourise(formatRfc3339(time), kGrey, colour));
  // Code 0 is the terminal's reset sequence, so an uncoloured label skips colourise.
  parts.push_back(style.colour != 0 ? colourise(style.label, style.colour, colour)
                                    : std::string(style.label));
  if (!message.empty()) {
    std::string text;
    logtext::appendMessage(text, message);
    parts.push_back(style.boldMessage ? colourise(text, kBold, colour) : std::move(text));
  }

  // "error" first, then by name; fields of one name keep the order they were added in.
  std::vector<const Field*> ordered;
  for (const Field& field : fields) ordered.push_back(&field);
  // Two fields both named as the error compare equal, so the stable sort keeps their order too.
  std::stable_sort(ordered.begin(), ordered.end(), [](const Field* a, const Field* b) {
    bool aError = a->name == kErrorFieldName;
    bool bError = b->name == kErrorFieldName;
    if (aError != bError) return aError;
    return a->name < b->name;
  });
  if (!ordered.empty()) {
    std::string text;
    for (const Field* field : ordered) {
      if (!text.empty()) text.push_back(' ');
      text.append(colourise(field->name + "=", kCyan, colour));
      if (field->name == kErrorFieldName) {
        // Bold sits inside red, so the value gets both before the first reset ends them.
        text.append(colourise(colourise(field->value, kBold, colour), kRed, colour));
      } else {
        text.append(field->value);
      }
    }
    parts.push_back(std::move(text));
  }

  std::string line;
  for (const std::string& part : parts) {
    if (!line.empty()) line.push_back(' ');
    line.append(part);
  }
  line.push_back('\n');
  return line;
}

// An empty errorMessage still leaves its separating space before the line break.
std::string renderPlainLine(const platform::LocalTime& time, std::string_view text,
                            std::string_view errorMessage) {
  std::string line;
  appendDateTime(line, time, '/', ' ');
  line.push_back(' ');
  line.append(text);
  line.push_back(' ');
  line.append(errorMessage);
  line.push_back('\n');
  return line;
}

}  // namespace tunevane::logrender
