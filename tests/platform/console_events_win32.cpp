#include "platform/windows_support.h"  // first: the Windows headers

#include "console_events.h"

namespace tunevane::testing {

bool takeOwnConsole() {
  FreeConsole();
  return AllocConsole() != FALSE && SetConsoleCtrlHandler(nullptr, FALSE) != FALSE;
}

// Group 0: every process on our console, as a key press reaches them.
bool raiseControlC() { return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE; }

void ignoreControlC() { SetConsoleCtrlHandler(nullptr, TRUE); }

}  // namespace tunevane::testing
