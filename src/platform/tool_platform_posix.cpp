#include "platform/tool_platform.h"

namespace tunevane::platform {

ToolPlatform nativeToolPlatform() { return {false, PathStyle::posix, ':'}; }

}  // namespace tunevane::platform
