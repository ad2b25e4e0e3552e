// A tool host for a preview: every lookup and version probe runs as in a run, but the
// installer never starts.
#pragma once

#include "tools/tool_host.h"

namespace tunevane::tools {

// Forwards everything to `inner` except starting winget, which it refuses: a preview
// finds the tools that are there and installs none.
class LookupOnlyToolHost final : public ToolHost {
 public:
  explicit LookupOnlyToolHost(ToolHost& inner) : inner_(inner) {}

  platform::ToolPlatform facts() const override { return inner_.facts(); }
  Result<std::string> findProgram(const std::string& name) override {
    return inner_.findProgram(name);
  }
  platform::ProcessResult run(const platform::ProcessSpec& spec) override;
  Result<platform::EntryKind> statPath(const std::string& path) override {
    return inner_.statPath(path);
  }
  Result<std::vector<platform::DirEntry>> listDirectory(const std::string& path) override {
    return inner_.listDirectory(path);
  }
  std::optional<std::string> getEnv(std::string_view name) const override {
    return inner_.getEnv(name);
  }
  Status setEnv(std::string_view name, std::string_view value) override {
    return inner_.setEnv(name, value);
  }
  std::string consoleProgramText(std::string_view bytes) const override {
    return inner_.consoleProgramText(bytes);
  }

 private:
  ToolHost& inner_;
};

}  // namespace tunevane::tools
