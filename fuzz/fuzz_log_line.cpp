// Log lines built from outside values. Input: message NUL field NUL field ..., each field
// one kind letter then its value: s text, e error, j raw JSON, l list (elements split at
// 0x1E), i integer. Whatever the values:
//  - the line is valid UTF-8 and ends in its only line feed, apart from line breaks the
//    message itself holds; the fields part holds no control character at all, and the
//    message part none but those line breaks (a message free of them and of bad UTF-8
//    stands in the line as it is);
//  - colour adds only whole escape sequences around pieces;
//  - raw JSON is re-encoded to compact JSON with the same value, and every value the JSON
//    library reads is accepted (the library refuses more: numbers beyond a double's range
//    and bad UTF-8 inside strings, which the log writes anyway).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

#include "fuzz_support.h"
#include "log/log_json.h"
#include "log/logger.h"

namespace {

using namespace tunevane;

class CaptureSink final : public platform::LineSink {
 public:
  Status writeLine(std::string_view line) override {
    lines.emplace_back(line);
    return {};
  }
  std::vector<std::string> lines;
};

// The lines one event gives: standard output first, then standard error.
struct Rendered {
  std::vector<std::string> out;
  std::vector<std::string> diagnostics;
};

Rendered render(std::string_view message, const std::vector<std::string_view>& fields,
                bool colour) {
  CaptureSink out;
  CaptureSink diagnostics;
  LoggerOptions options;
  options.out = &out;
  options.diagnostics = &diagnostics;
  options.clock = [] { return platform::LocalTime{2025, 3, 7, 21, 4, 5, 3600}; };
  options.colour = [colour] { return colour; };
  options.exit = [](int) {};
  Logger logger(std::move(options));
  LogEvent event = logger.warn();
  for (std::string_view field : fields) {
    if (field.empty()) continue;
    const std::string_view value = field.substr(1);
    switch (field[0]) {
      case 's': event.str("name", value); break;
      case 'e': event.err(Error(std::string(value))); break;
      case 'j': event.rawJson("body", value); break;
      case 'l': {
        std::vector<std::string> items;
        std::size_t start = 0;
        for (;;) {
          const std::size_t cut = value.find('\x1e', start);
          items.emplace_back(value.substr(start, cut - start));
          if (cut == std::string_view::npos) break;
          start = cut + 1;
        }
        event.strs("tracks", items);
        break;
      }
      case 'i': {
        std::int64_t number = 0;
        std::from_chars(value.data(), value.data() + value.size(), number);
        event.integer("count", number);
        break;
      }
      default: event.str("other", field); break;
    }
  }
  event.msg(message);
  return {std::move(out.lines), std::move(diagnostics.lines)};
}

// The line less its colour sequences, or nothing when an escape byte is not one of them.
std::optional<std::string> withoutColour(std::string_view line) {
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '\x1b') {
      out.push_back(line[i++]);
      continue;
    }
    const std::size_t end = line.find('m', i);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view code = line.substr(i + 2, end - i - 2);
    if (line.substr(i + 1, 1) != "[" || code.empty() ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    i = end + 1;
  }
  return out;
}

void checkReencoding(std::string_view json) {
  auto compact = logjson::reencode(json);
  const auto expected = nlohmann::json::parse(json, nullptr, false);
  // Nesting is limited to 1000 levels; shorter texts cannot reach it. nlohmann also takes
  // a byte order mark first and a NUL byte for the end, which are not JSON.
  const bool plainJson = !json.starts_with("\xEF\xBB\xBF") && json.find('\0') == std::string_view::npos;
  if (!expected.is_discarded() && json.size() < 1000 && plainJson) {
    FUZZ_CHECK(compact.has_value(), json);
  }
  if (!compact) return;
  FUZZ_CHECK(fuzz::isValidUtf8(*compact), *compact);
  FUZZ_CHECK(std::none_of(compact->begin(), compact->end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
             *compact);
  if (!expected.is_discarded()) {
    const auto again = nlohmann::json::parse(*compact, nullptr, false);
    FUZZ_CHECK(again == expected, *compact);
  }
  FUZZ_CHECK(logjson::reencode(*compact).value_or("") == *compact, *compact);
}

// Whether `text` holds a C0 control other than the line feed, DEL, or a C1 control
// (U+0080 to U+009F, "\xC2\x80" to "\xC2\x9F" in UTF-8).
bool holdsControlBesidesLineFeed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

std::size_t countLineFeeds(std::string_view text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  const std::string_view message = parts[0];
  const std::vector<std::string_view> fields(parts.begin() + 1, parts.end());

  for (std::string_view field : fields) {
    if (field.starts_with('j')) checkReencoding(field.substr(1));
  }

  const Rendered plain = render(message, fields, false);
  FUZZ_CHECK(plain.out.size() + plain.diagnostics.size() == 1);
  for (const std::string& line : plain.diagnostics) {
    FUZZ_CHECK(fuzz::isValidUtf8(line) && line.ends_with('\n') && countLineFeeds(line) == 1,
               line);
  }
  if (plain.out.empty()) return 0;  // spoiled by bad raw JSON: reported on standard error
  const std::string& line = plain.out[0];
  FUZZ_CHECK(fuzz::isValidUtf8(line), line);
  FUZZ_CHECK(line.ends_with('\n'), line);
  FUZZ_CHECK(countLineFeeds(line) == countLineFeeds(message) + 1, line);

  // The same event without its message: what is left is one line without control
  // characters (JSON strings keep DEL, as JSON allows).
  const Rendered bare = render("", fields, false);
  FUZZ_CHECK(bare.out.size() == 1);
  const std::string& fieldsLine = bare.out[0];
  FUZZ_CHECK(std::none_of(fieldsLine.begin(), fieldsLine.end() - 1,
                          [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
             fieldsLine);
  constexpr std::string_view kHead = "2025-03-07T21:04:05+01:00 WRN";
  FUZZ_CHECK(fieldsLine.starts_with(kHead), fieldsLine);
  FUZZ_CHECK(line.starts_with(kHead) && line.ends_with(fieldsLine.substr(kHead.size())), line);
  if (!message.empty()) {
    // kHead, a blank, the message as written, then the fields as in the bare line.
    FUZZ_CHECK(line.size() > fieldsLine.size(), line);
    const std::string_view written =
        std::string_view(line).substr(kHead.size() + 1, line.size() - fieldsLine.size() - 1);
    FUZZ_CHECK(!holdsControlBesidesLineFeed(written), line);
    if (fuzz::isValidUtf8(message) && !holdsControlBesidesLineFeed(message)) {
      FUZZ_CHECK(written == message, line);
    }
  }

  const Rendered coloured = render(message, fields, true);
  FUZZ_CHECK(coloured.out.size() == 1);
  FUZZ_CHECK(withoutColour(coloured.out[0]) == line, coloured.out[0]);
  return 0;
}
