// Steps shared by the yt-dlp and the ffmpeg provisioning. None of them fails: a step
// that gives nothing leaves the next step to try.
#pragma once

#include <string>
#include <string_view>

#include "tools/tool_host.h"

namespace tunevane::tools {

// "winget source reset --force", both outputs discarded, the outcome not looked at.
void wingetSourceReset(ToolHost& host);

// "winget install -e --id <packageId> --accept-source-agreements
// --accept-package-agreements --silent" with winget's output on our own console; the
// outcome is not looked at.
void wingetInstall(ToolHost& host, const std::string& packageId);

// The directory of the first file that the command interpreter's "where <program>" lists,
// or empty when it lists nothing, fails or lists a file that does not exist.
std::string findWithWhere(ToolHost& host, const std::string& program);

// PATH becomes the user's registry Path, the machine's registry Path and the previous
// PATH, in that order (empty registry values left out). References such as %SystemRoot%
// stay as they are.
void refreshWindowsPathFromRegistry(ToolHost& host);

// The data of one registry value as "reg query <root>\<key> /v <name>" prints it, or
// empty. Runs of white space inside the data come back as single spaces.
std::string queryRegistryValue(ToolHost& host, std::string_view root, std::string_view key,
                               std::string_view name);

// PATH becomes `dir`, the separator and the previous PATH.
void prependToPath(ToolHost& host, const std::string& dir);

// `path` less its last element, spelled as the host spells paths.
std::string directoryOf(const ToolHost& host, const std::string& path);

}  // namespace tunevane::tools
