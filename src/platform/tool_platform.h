// What the platform offers for making outside programs (yt-dlp, ffmpeg) available.
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"

namespace tunevane::platform {

struct ToolPlatform {
  // winget, `where`, the PATH values kept in the registry and the usual Windows install
  // folders exist, so the provisioning may try them.
  bool windowsTools = false;
  // How paths of this platform are spelled, for the install folders.
  PathStyle pathStyle = PathStyle::posix;
  // Separator between the entries of PATH.
  char pathListSeparator = ':';
  // The system's own program folder (Windows: system32; POSIX: "/"). `where`, `reg` and
  // `cmd` are started from it by full path, and children that need no folder of their
  // own work in it.
  std::string systemFolder;
  // The folder this process was started in (on Windows after a double click: the
  // program's own folder, often Downloads). Nothing found there is taken for a tool.
  std::string workingFolder;
};

// The facts of the platform the program runs on.
ToolPlatform nativeToolPlatform();

// The system's own program folder, as in ToolPlatform::systemFolder.
std::string systemFolder();

// Text that a console program such as `reg` or `where` wrote into a pipe, as UTF-8. On
// Windows those write in the console's code page (the OEM code page unless changed), so
// "C:\Users\Jürgen" arrives as bytes that are not UTF-8; POSIX programs write UTF-8, kept
// as it is.
std::string consoleProgramText(std::string_view bytes);

}  // namespace tunevane::platform
