// Reading JSON documents from the services and tools, with errors as values.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "core/error.h"
#include "core/json_reader.h"

namespace tunevane {

// The whole text as one JSON document; "invalid JSON: <reason>" when it is not one
// (an empty text included).
Result<nlohmann::json> parseJson(std::string_view text);

// The error for a text the JsonReader failed on, in parseJson's words, as every decoder
// reports what is not JSON (the reader's own, should the two ever disagree).
Error invalidJsonText(std::string_view text, const JsonReader& reader);

// Reads the text member `key` of `object` into `field`: a missing or null member leaves
// `field` as it is; any other kind fails with "<where> "<key>" holds <kind>, expected a
// string".
Status readJsonText(const nlohmann::json& object, const char* key, std::string_view where,
                    std::string& field);

// The kind of a value with its article, for error messages: "an array", "a number".
std::string jsonKind(const nlohmann::json& value);

}  // namespace tunevane
