#include "platform/process_setup.h"
#include "run/program.h"

// The program reads no arguments: one start is one complete run.
int main() {
  // Before anything else, so that no child we start can stall on a system dialog.
  tunevane::platform::suppressSystemErrorDialogs();
  return tunevane::runProgram();
}
