// The one OS-bound step of running a child, implemented by process_posix.cpp and
// process_win32.cpp; process.cpp builds the runner on it.
#pragma once

#include "platform/process.h"

namespace tunevane::platform {

// Starts the child, collects its captured streams into `result` and waits for it.
// `started` tells whether the child ever ran.
Status launchAndCollect(const ProcessSpec& spec, ProcessResult& result, bool& started);

}  // namespace tunevane::platform
