// The one-pass JSON reader: it takes a text exactly when nlohmann's reader does, whatever
// the text holds, and the names and strings it reads are the ones nlohmann reads.
#include <nlohmann/json.hpp>

#include "core/json_reader.h"
#include "fuzz_support.h"

namespace {

using tunevane::JsonReader;
using Json = nlohmann::json;

constexpr int kDeepest = 64;

// Reads the next value through the member and element steps, keeping its structure, names
// and strings (numbers and literals as null); false when the text failed or nests deeper
// than kDeepest, where the rest is passed over unread.
bool walk(JsonReader& in, Json& out, int depth, bool& tooDeep) {
  if (depth > kDeepest) {
    tooDeep = true;
    return in.skipValue();
  }
  switch (in.peek()) {
    case JsonReader::Kind::object: {
      in.enterObject();
      out = Json::object();
      std::string_view name;
      while (in.nextMember(name)) {
        // The last of repeated names counts, as nlohmann keeps it.
        Json& member = out[std::string(name)];
        member = nullptr;
        if (!walk(in, member, depth + 1, tooDeep)) return false;
      }
      return !in.failed();
    }
    case JsonReader::Kind::array:
      in.enterArray();
      out = Json::array();
      while (in.nextElement()) {
        out.push_back(nullptr);
        if (!walk(in, out.back(), depth + 1, tooDeep)) return false;
      }
      return !in.failed();
    case JsonReader::Kind::string: {
      std::string text;
      if (!in.readString(text)) return false;
      out = text;
      return true;
    }
    default:
      return in.skipValue();
  }
}

// The document with numbers and literals as null, as walk keeps it.
Json shapeOf(const Json& value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [name, member] : value.items()) out[name] = shapeOf(member);
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(shapeOf(element));
    return out;
  }
  return value.is_string() ? value : Json();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tunevane;
  const std::string_view text = fuzz::asText(data, size);
  JsonReader in(text);
  const bool read = in.skipValue() && in.finish();
  const bool accepted = Json::accept(text);
  FUZZ_CHECK(read == accepted, in.error());

  // Walked member by member, the text reads as the same document.
  JsonReader walker(text);
  Json walked;
  bool tooDeep = false;
  const bool walkedWhole = walk(walker, walked, 0, tooDeep) && walker.finish();
  FUZZ_CHECK(walkedWhole == accepted, walker.error());
  if (accepted && !tooDeep) {
    FUZZ_CHECK(walked == shapeOf(Json::parse(text)), walked.dump());
  }
  return 0;
}
