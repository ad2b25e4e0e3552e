// The process runner the program starts its tools with.
#pragma once

#include "platform/process.h"

namespace tunevane::tools {

// The system's runner, with a debug line naming the tool whenever a process that the tool
// started still held the tool's output after it had ended (that output was closed, and the
// run went on).
platform::ProcessRunner& reportingProcessRunner();

}  // namespace tunevane::tools
