#include "platform/tool_platform.h"

namespace tunevane::platform {

ToolPlatform nativeToolPlatform() { return {true, PathStyle::windows, ';'}; }

}  // namespace tunevane::platform
