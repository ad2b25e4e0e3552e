// What the process sets up for itself first thing at start-up, before anything can fail.
#pragma once

namespace tunevane::platform {

// Keeps the system from opening modal error dialogs: a DLL that fails to load, a crash, a
// drive without media. On Windows such a dialog holds the process alive until someone
// clicks it; every child inherits the setting, so a broken yt-dlp or ffmpeg ends with an
// error instead of stalling the worker that waits for it. POSIX has no such dialogs.
void suppressSystemErrorDialogs();

}  // namespace tunevane::platform
