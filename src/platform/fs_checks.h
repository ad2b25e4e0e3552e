// Paths that no system call may be handed.
#pragma once

#include <string_view>

#include "core/error.h"

namespace tunevane::platform {

// Every system call ends a path at its first NUL byte, so a path holding one would act on
// another entry than the one it names (the part before the NUL: another playlist's
// folder, say). Such a path fails with "<operation> <path>: path holds a NUL byte", each
// NUL shown as \0; any other path passes.
Status refuseNulByte(std::string_view operation, std::string_view path);

}  // namespace tunevane::platform
