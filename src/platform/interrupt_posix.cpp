#include "platform/interrupt.h"

namespace tunevane::platform {

void endGracefullyOnInterrupt(std::function<void()>, std::chrono::milliseconds) {}

}  // namespace tunevane::platform
