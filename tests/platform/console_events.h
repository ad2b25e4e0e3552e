// Real console control events for the interrupt tests. Windows only: elsewhere each call
// reports that there is nothing of the kind.
#pragma once

namespace tunevane::testing {

// Leaves the console this process shares with its parent and gives it one of its own, so
// that an event raised there reaches no process of the test's; Ctrl+C is taken again
// (a process may have been started with it ignored). False where that fails.
bool takeOwnConsole();

// Raises Ctrl+C on this process's console, as the user pressing it would: every process
// attached to that console receives it. False where that fails.
bool raiseControlC();

// This process ignores Ctrl+C from now on.
void ignoreControlC();

}  // namespace tunevane::testing
