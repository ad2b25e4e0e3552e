#include "log/log_json.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/json_reader.h"
#include "log/log_text.h"

namespace tunevane::logjson {

namespace {

// Each level of nesting copies what it holds once more into the level around it: deeper
// texts are refused rather than costing time in the square of their depth.
constexpr std::size_t kMaxDepth = 1000;

// An object or array entered and not yet left. An object's members are kept apart until
// it ends, to be written in the order of their keys; an array is written as it is read.
struct Container {
  bool object = false;
  std::string text;
  std::vector<std::pair<std::string, std::string>> members;
};

std::string closed(Container& container) {
  if (!container.object) return std::move(container.text.append("]"));
  // Byte order; members with equal keys keep the order in which they were written.
  std::stable_sort(container.members.begin(), container.members.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = "{";
  for (std::size_t i = 0; i < container.members.size(); ++i) {
    if (i > 0) out.push_back(',');
    logtext::appendJsonString(out, container.members[i].first);
    out.push_back(':');
    out.append(container.members[i].second);
  }
  out.push_back('}');
  return out;
}

}  // namespace

// Walks the value with the program's one JSON reader, keeping the containers it is inside
// on a list of its own rather than on the call stack.
Result<std::string> reencode(std::string_view json) {
  JsonReader reader(json, JsonReader::Mode::relaying);
  std::vector<Container> open;
  std::string whole;
  const auto target = [&]() -> std::string& {
    if (open.empty()) return whole;
    Container& inner = open.back();
    return inner.object ? inner.members.back().second : inner.text;
  };
  const auto failed = [&reader] { return Result<std::string>(fail(reader.error())); };

  for (;;) {
    const JsonReader::Kind kind = reader.peek();
    if ((kind == JsonReader::Kind::object || kind == JsonReader::Kind::array) &&
        open.size() == kMaxDepth) {
      return fail("nesting deeper than " + std::to_string(kMaxDepth));
    }
    switch (kind) {
      case JsonReader::Kind::object:
        reader.enterObject();
        open.push_back({.object = true, .text = {}, .members = {}});
        break;
      case JsonReader::Kind::array:
        reader.enterArray();
        open.push_back({.object = false, .text = "[", .members = {}});
        break;
      case JsonReader::Kind::string: {
        std::string decoded;
        if (!reader.readString(decoded)) return failed();
        logtext::appendJsonString(target(), decoded);
        break;
      }
      case JsonReader::Kind::number: {
        std::string_view digits;
        if (!reader.readNumber(digits)) return failed();
        target().append(digits);
        break;
      }
      case JsonReader::Kind::boolean: {
        bool value = false;
        if (!reader.readBoolean(value)) return failed();
        target().append(value ? "true" : "false");
        break;
      }
      case JsonReader::Kind::null:
        if (!reader.readNull()) return failed();
        target().append("null");
        break;
      case JsonReader::Kind::invalid:
        // Passing over nothing fails with the reader's own reason.
        reader.skipValue();
        return failed();
    }
    // On to the next value, writing each container that ends into the one around it.
    for (;;) {
      if (open.empty()) {
        if (!reader.finish()) return failed();
        return whole;
      }
      Container& inner = open.back();
      bool more = false;
      if (inner.object) {
        std::string_view name;
        more = reader.nextMember(name);
        if (more) inner.members.emplace_back(std::string(name), std::string());
      } else {
        more = reader.nextElement();
        if (more && inner.text.size() > 1) inner.text.push_back(',');
      }
      if (reader.failed()) return failed();
      if (more) break;
      std::string text = closed(inner);
      open.pop_back();
      target().append(text);
    }
  }
}

}  // namespace tunevane::logjson
