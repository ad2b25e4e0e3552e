#include "platform/process_setup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tunevane::platform {

// Failures of POSIX children are plain exit statuses and signals; nothing to switch off.
void suppressSystemErrorDialogs() {}

void prepareHeapForManyThreads() {
#if defined(__GLIBC__)
  // glibc grows a thread's heap by what one allocation needs, page by page, each step an
  // mprotect. 4 MB of room at each step; a heap keeps as much at its top when it shrinks.
  // (Setting it also fixes the size from which glibc maps a block of its own: 128 KB.)
  constexpr int kHeapStep = 4 << 20;
  mallopt(M_TOP_PAD, kHeapStep);
#endif
}

}  // namespace tunevane::platform
