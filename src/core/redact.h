// Keeping secrets out of error messages that end up in the log.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane {

// The error unchanged when neither it nor any error it wraps mentions one of the non-empty
// `secrets`. Otherwise an error of the same kind whose message has every occurrence
// replaced by "[REDACTED]"; the causes are dropped, as they hold the secret too.
Error redactSecrets(Error error, std::initializer_list<std::string_view> secrets);

// `text` with every occurrence of each non-empty secret replaced by "[REDACTED]".
std::string redactedText(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace tunevane
