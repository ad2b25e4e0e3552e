#include "platform/process_setup.h"

namespace tunevane::platform {

// Failures of POSIX children are plain exit statuses and signals; nothing to switch off.
void suppressSystemErrorDialogs() {}

}  // namespace tunevane::platform
