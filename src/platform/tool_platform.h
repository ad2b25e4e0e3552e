// What the platform offers for making outside programs (yt-dlp, ffmpeg) available.
#pragma once

#include "core/path.h"

namespace tunevane::platform {

struct ToolPlatform {
  // winget, the command interpreter's `where`, the PATH values kept in the registry and
  // the usual Windows install folders exist, so the provisioning may try them.
  bool windowsTools = false;
  // How paths of this platform are spelled, for the install folders.
  PathStyle pathStyle = PathStyle::posix;
  // Separator between the entries of PATH.
  char pathListSeparator = ':';
};

// The facts of the platform the program runs on.
ToolPlatform nativeToolPlatform();

}  // namespace tunevane::platform
