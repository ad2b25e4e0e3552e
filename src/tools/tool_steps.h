// Steps shared by the yt-dlp and the ffmpeg provisioning. None of them fails: a step
// that gives nothing leaves the next step to try.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/tool_host.h"

namespace tunevane::tools {

// Every program these steps start works in the system folder, never in the folder the
// program was started from: a `where.bat`, a configuration file or a tool planted there is
// not run or read by them. `where`, `reg` and `cmd` are started by their full path in the
// system folder.

// A spec for `program` (a bare name or a path) with `args`, working in the system folder.
platform::ProcessSpec inSystemFolder(const ToolHost& host, std::string program,
                                     std::vector<std::string> args);

// The directory of the first file that "where <program>" lists and that exists, leaving
// out files in the folder this process was started from; empty when none is left or
// `where` fails. Its output is read in the console's code page.
std::string findWithWhere(ToolHost& host, const std::string& program);

// PATH becomes the user's registry Path, the machine's registry Path and the previous
// PATH, in that order (empty registry values left out). References such as %SystemRoot%
// in a REG_EXPAND_SZ value are expanded first, as Windows does for a new process.
void refreshWindowsPathFromRegistry(ToolHost& host);

// One registry value as "reg query" prints it: its type ("REG_EXPAND_SZ") and its data.
struct RegistryValue {
  std::string type;
  std::string data;
};

// The value "reg query <root>\<key> /v <name>" prints, read in the console's code page;
// empty when reg fails or prints none. Runs of white space inside the data come back as
// single spaces.
RegistryValue queryRegistry(ToolHost& host, std::string_view root, std::string_view key,
                            std::string_view name);

// The data of queryRegistry, or empty.
std::string queryRegistryValue(ToolHost& host, std::string_view root, std::string_view key,
                               std::string_view name);

// `text` with every %NAME% of a variable set in the host's environment replaced by its
// value, by the rules of Windows: a reference to a variable that is not set, an empty
// %% and a lone % stay as they are.
std::string expandEnvironmentReferences(const ToolHost& host, std::string_view text);

// PATH becomes `dir`, the separator and the previous PATH.
void prependToPath(ToolHost& host, const std::string& dir);

// `path` less its last element, spelled as the host spells paths.
std::string directoryOf(const ToolHost& host, const std::string& path);

}  // namespace tunevane::tools
