// The one OS-bound step of running a child, implemented by process_posix.cpp and
// process_win32.cpp; process.cpp builds the runner on it.
#pragma once

#include <chrono>
#include <string>

#include "platform/process.h"

namespace tunevane::platform {

// Starts the child, collects its captured streams into `result` and waits for it: how it
// ended, or why it could not start or be waited for. `started` tells whether it ever ran.
Result<ChildOutcome> launchAndCollect(const ProcessSpec& spec, ProcessResult& result,
                                      bool& started);

// The error of a child ended at its time limit.
Error timeLimitError(const std::string& program, std::chrono::milliseconds limit);

// A signal in the words the logs give it, lower case ("killed").
std::string signalDescription(int signal);

}  // namespace tunevane::platform
