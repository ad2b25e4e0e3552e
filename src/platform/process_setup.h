// What the process sets up for itself first thing at start-up, before anything can fail.
#pragma once

namespace tunevane::platform {

// Keeps the system from opening modal error dialogs: a DLL that fails to load, a crash, a
// drive without media. On Windows such a dialog holds the process alive until someone
// clicks it; every child inherits the setting, so a broken yt-dlp or ffmpeg ends with an
// error instead of stalling the worker that waits for it. POSIX has no such dialogs.
void suppressSystemErrorDialogs();

// Lets the heap grow in large steps. A run resolves every playlist on a thread of its own,
// hundreds at once, and each thread's allocations land in one of several heaps. Grown a
// few pages at a time, every step changes the process's mappings, which stops every core
// the process runs on; with hundreds of threads filling their heaps at once those stops
// cost more than the work. Larger steps only reserve address space: pages still count
// once they are used.
void prepareHeapForManyThreads();

}  // namespace tunevane::platform
