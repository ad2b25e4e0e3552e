// The end of a run that the user interrupts.
#pragma once

#include <chrono>
#include <functional>

namespace tunevane::platform {

// Takes over the console's interrupts for the rest of the process. On Windows: Ctrl+C,
// Ctrl+Break, closing the console window, logging off and shutting down. Then no further
// child starts, the children running now get up to `grace` to end on their own (they
// received the same event and clean up, as yt-dlp's one-file bundle removes its unpacked
// copy from %TEMP%), `beforeEnd` runs (it puts back the console title) and the process
// ends. Without this, the end of the process ends its job and every child in it at once.
// On POSIX nothing changes: the terminal's interrupt reaches the whole foreground process
// group, children included, and each ends by its own handling.
void endGracefullyOnInterrupt(std::function<void()> beforeEnd, std::chrono::milliseconds grace);

}  // namespace tunevane::platform
