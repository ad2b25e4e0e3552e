#include "app/start_options.h"
#include "platform/arguments.h"
#include "platform/process_setup.h"

// Without arguments one start is one complete run; see usageText() for the others.
int main(int argc, char** argv) {
  // Before anything else, so that no child we start can stall on a system dialog.
  tunevane::platform::suppressSystemErrorDialogs();
  tunevane::platform::prepareHeapForManyThreads();
  return tunevane::startProgram(tunevane::platform::programArguments(argc, argv));
}
