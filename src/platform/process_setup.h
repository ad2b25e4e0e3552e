// What the process sets up for itself first thing at start-up, before anything can fail.
#pragma once

namespace tunevane::platform {

// Keeps the system from opening modal error dialogs: a DLL that fails to load, a crash, a
// drive without media. On Windows such a dialog holds the process alive until someone
// clicks it; every child inherits the setting, so a broken yt-dlp or ffmpeg ends with an
// error instead of stalling the worker that waits for it. POSIX has no such dialogs.
void suppressSystemErrorDialogs();

// Gives the heaps room up front. A run resolves every playlist on a thread of its own,
// hundreds at once, and each thread's allocations land in one of several heaps. A heap
// that grows a few pages at a time changes the process's mappings at each step, which
// stops every core the process runs on; with hundreds of threads filling their heaps at
// once those stops cost a large part of the resolution. The room is address space only:
// its pages count once they are used.
void prepareHeapForManyThreads();

}  // namespace tunevane::platform
