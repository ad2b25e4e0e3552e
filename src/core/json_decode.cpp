/*
 * Turns nlohmann's parse exceptions and mismatched member kinds into Error values, so that callers
 * check a result instead of catching.
 */
#include "core/json_decode.h"

namespace tunevane {

namespace {

Error invalidJson(std::string_view what) {
  // nlohmann prefixes its messages with "[json.exception.<id>] "; the rest is the reason.
  if (what.starts_with("[json.exception.")) {
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; without the closing "]
    // " the text stays whole.
    const size_t end = what.find("] ");
    if (end != std::string_view::npos) what.remove_prefix(end + 2);
  }
  return Error("invalid JSON: " + std::string(what));
}

}  // namespace

Result<nlohmann::json> parseJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return fail(invalidJson(e.what()));
  }
}

Error invalidJsonText(std::string_view text, const JsonReader& reader) {
  // Parses the text a second time, only to obtain nlohmann's reason.
  if (Result<nlohmann::json> whole = parseJson(text); !whole) return whole.error();
  return Error("invalid JSON: " + reader.error());
}

std::string jsonKind(const nlohmann::json& value) {
  const std::string_view name = value.type_name();
  // Position 0 means the name starts with a vowel: "an object", but "a number".
  return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + std::string(name);
}

Status readJsonText(const nlohmann::json& object, const char* key, std::string_view where,
                    std::string& field) {
  // On a value that is not an object, find() returns end(), so it passes as a missing member.
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  if (!it->is_string()) {
    return fail(std::string(where) + " \"" + key + "\" holds " + jsonKind(*it) +
                ", expected a string");
  }
  field = it->get<std::string>();
  return {};
}

}  // namespace tunevane
