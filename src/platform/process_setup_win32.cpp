#include "platform/process_setup.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

void suppressSystemErrorDialogs() {
  // The error mode is inherited by every process CreateProcessW starts (without
  // CREATE_DEFAULT_ERROR_MODE), grandchildren included.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX |
               SEM_NOOPENFILEERRORBOX);
}

// The C runtime's heap on Windows is one heap for every thread, not a heap per group of
// threads grown page by page: nothing to set.
void prepareHeapForManyThreads() {}

}  // namespace tunevane::platform
