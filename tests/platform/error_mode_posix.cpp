#include <string>

#include "process_child.h"

namespace tunevane::testing {

std::string systemErrorMode() { return "none"; }

bool runningUnderWine() { return false; }

}  // namespace tunevane::testing
