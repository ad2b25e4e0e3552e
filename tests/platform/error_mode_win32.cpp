#include <string>

#include "platform/windows_support.h"
#include "process_child.h"

namespace tunevane::testing {

std::string systemErrorMode() { return std::to_string(GetErrorMode()); }

}  // namespace tunevane::testing
