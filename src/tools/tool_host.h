// The operations that finding and installing outside programs needs from the system:
// search-path lookup, starting programs (winget, cmd, reg, the tools themselves), file
// status, directory listing and the process environment. One seam, so the provisioning
// sequences run against a scripted host in tests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/tool_platform.h"

namespace tunevane::tools {

class ToolHost {
 public:
  virtual ~ToolHost() = default;

  // Which steps exist here, how paths are spelled, the PATH separator.
  virtual platform::ToolPlatform facts() const = 0;
  // Search-path lookup of a bare program name through the current PATH.
  virtual Result<std::string> findProgram(const std::string& name) = 0;
  // Starts a program (a path, or a bare name looked up as it starts) and waits for it.
  virtual platform::ProcessResult run(const platform::ProcessSpec& spec) = 0;
  virtual Result<platform::EntryKind> statPath(const std::string& path) = 0;
  // Entries in ascending byte order of name.
  virtual Result<std::vector<platform::DirEntry>> listDirectory(const std::string& path) = 0;
  virtual std::optional<std::string> getEnv(std::string_view name) const = 0;
  // Changes this process and every child started afterwards.
  virtual Status setEnv(std::string_view name, std::string_view value) = 0;
  // What a console program (`reg`, `where`) wrote into a captured stream, as UTF-8.
  virtual std::string consoleProgramText(std::string_view bytes) const = 0;
};

// The host of the running program, over the platform layer.
ToolHost& systemToolHost();

}  // namespace tunevane::tools
