// Errors shared by the search-path lookups of every platform.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tunevane::platform {

// exec: "<name>": executable file not found in PATH
Error lookupNotFoundError(const std::string& name);

// exec: "<path>": not a program that is started (only .exe and .com are)
Error lookupNotRunnableError(const std::string& path);

// The match came from the working directory or a relative PATH entry, which a program
// must never run by accident.
Error lookupRelativeError(const std::string& name);

// The entries of a Windows PATH value, empty ones kept. A quoted part may hold ';' and
// its quotes are dropped; a '"' with no closing partner is an ordinary character, so one
// stray quote cannot swallow every entry after it.
std::vector<std::string> splitWindowsPathList(std::string_view value);

}  // namespace tunevane::platform
