#include <unistd.h>

#include <climits>

#include "platform/tool_platform.h"

namespace tunevane::platform {

namespace {

std::string currentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

}  // namespace

ToolPlatform nativeToolPlatform() {
  return {false, PathStyle::posix, ':', systemFolder(), currentFolder()};
}

// Only the administrator can put anything here.
std::string systemFolder() { return "/"; }

std::string consoleProgramText(std::string_view bytes) { return std::string(bytes); }

}  // namespace tunevane::platform
