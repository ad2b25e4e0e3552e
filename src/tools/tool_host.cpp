#include "tools/tool_host.h"

#include "platform/env.h"
#include "tools/reporting_runner.h"

namespace tunevane::tools {

namespace {

class SystemToolHost final : public ToolHost {
 public:
  platform::ToolPlatform facts() const override { return platform::nativeToolPlatform(); }
  Result<std::string> findProgram(const std::string& name) override {
    return platform::findProgram(name);
  }
  platform::ProcessResult run(const platform::ProcessSpec& spec) override {
    return reportingProcessRunner().run(spec);
  }
  Result<platform::EntryKind> statPath(const std::string& path) override {
    return platform::statPath(path);
  }
  Result<std::vector<platform::DirEntry>> listDirectory(const std::string& path) override {
    return platform::listDirectory(path);
  }
  std::optional<std::string> getEnv(std::string_view name) const override {
    return platform::getEnv(name);
  }
  Status setEnv(std::string_view name, std::string_view value) override {
    return platform::setEnv(name, value);
  }
  std::string consoleProgramText(std::string_view bytes) const override {
    return platform::consoleProgramText(bytes);
  }
};

}  // namespace

ToolHost& systemToolHost() {
  static SystemToolHost host;
  return host;
}

}  // namespace tunevane::tools
