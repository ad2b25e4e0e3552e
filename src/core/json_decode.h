// Reading JSON documents from the services and tools, with errors as values.
#pragma once

#include <nlohmann/json.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane {

// The whole text as one JSON document; "invalid JSON: <reason>" when it is not one
// (an empty text included).
Result<nlohmann::json> parseJson(std::string_view text);

// As parseJson, but members whose names are not in `keep` are left out of the result
// (at any depth, with everything inside them). They are still read, so a document that is
// not JSON fails just the same; what is left is what a decoder reading only those members
// needs, at a fraction of the memory and time a large answer otherwise costs.
Result<nlohmann::json> parseJsonKeeping(std::string_view text,
                                        std::initializer_list<std::string_view> keep);

// Reads the text member `key` of `object` into `field`: a missing or null member leaves
// `field` as it is; any other kind fails with "<where> "<key>" holds <kind>, expected a
// string".
Status readJsonText(const nlohmann::json& object, const char* key, std::string_view where,
                    std::string& field);

// The kind of a value with its article, for error messages: "an array", "a number".
std::string jsonKind(const nlohmann::json& value);

}  // namespace tunevane
