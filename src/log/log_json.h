// Re-encoding of raw JSON field values for log lines.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::logjson {

// `json`, which must hold exactly one JSON value (white space around it allowed), written
// again compactly: no white space, object members sorted by key in ascending byte order,
// numbers with their digits as written, strings with the log's JSON escapes. Fails with
// the reason when `json` is not valid JSON.
Result<std::string> reencode(std::string_view json);

}  // namespace tunevane::logjson
