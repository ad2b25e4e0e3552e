#include "core/json_decode.h"

namespace tunevane {

Result<nlohmann::json> parseJson(std::string_view text) {
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    // nlohmann prefixes its messages with "[json.exception.<id>] "; the rest is the reason.
    std::string_view what = e.what();
    if (what.starts_with("[json.exception.")) {
      const size_t end = what.find("] ");
      if (end != std::string_view::npos) what.remove_prefix(end + 2);
    }
    return fail("invalid JSON: " + std::string(what));
  }
}

std::string jsonKind(const nlohmann::json& value) {
  const std::string_view name = value.type_name();
  return (name.find_first_of("aeiou") == 0 ? "an " : "a ") + std::string(name);
}

Status readJsonText(const nlohmann::json& object, const char* key, std::string_view where,
                    std::string& field) {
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
