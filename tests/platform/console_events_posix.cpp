#include "console_events.h"

namespace tunevane::testing {

bool takeOwnConsole() { return false; }

bool raiseControlC() { return false; }

void ignoreControlC() {}

}  // namespace tunevane::testing
