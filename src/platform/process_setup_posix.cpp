#include "platform/process_setup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tunevane::platform {

// Failures of POSIX children are plain exit statuses and signals; nothing to switch off.
void suppressSystemErrorDialogs() {}

void prepareHeapForManyThreads() {
#if defined(__GLIBC__)
  // glibc starts a heap for threads a few pages large and grows it by what one allocation
  // needs, each step an mprotect. With this pad a new heap starts with 4 MB of room and
  // the main heap grows 4 MB past each need; trimming keeps as much at a heap's top.
  // (Setting it also fixes the size from which glibc maps a block of its own: 128 KB.)
  constexpr int kHeapRoom = 4 << 20;
  mallopt(M_TOP_PAD, kHeapRoom);
#endif
}

}  // namespace tunevane::platform
