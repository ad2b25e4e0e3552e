// Errors shared by the search-path lookups of every platform.
#pragma once

#include <string>

#include "core/error.h"

namespace tunevane::platform {

// exec: "<name>": executable file not found in PATH
Error lookupNotFoundError(const std::string& name);

// exec: "<path>": not a program that is started (only .exe and .com are)
Error lookupNotRunnableError(const std::string& path);

// The match came from the working directory or a relative PATH entry, which a program
// must never run by accident.
Error lookupRelativeError(const std::string& name);

}  // namespace tunevane::platform
