// Installing a missing tool is the one step of the tool set-up that changes the machine.
// A run hands the set-up's steps an installer that starts winget; a preview hands the
// same steps one that starts nothing and says what a run would do, so that both walk
// the same lookups in the same order.
#pragma once

#include <chrono>
#include <string>

#include "platform/process.h"
#include "tools/tool_host.h"

namespace tunevane::tools {

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;

  // Brings the package sources back to their defaults, so a broken source does not stop
  // the install after it. The steps go on whatever the outcome.
  virtual platform::ChildOutcome resetSources() = 0;
  // Installs the package `packageId` (an exact id, such as "Gyan.FFmpeg"). The steps go on
  // whatever the outcome: they look for the tool again either way.
  virtual platform::ChildOutcome install(const std::string& packageId) = 0;
  // Upgrades the installed package `packageId`, which holds the tool `tool` ("yt-dlp"),
  // ended when it takes longer than `limit`.
  virtual platform::ChildOutcome upgrade(const std::string& packageId, const std::string& tool,
                                         std::chrono::milliseconds limit) = 0;
  // Runs the updater built into the program at `program` (yt-dlp's "-U"), ended when it
  // takes longer than `limit`.
  virtual platform::ChildOutcome selfUpdate(const std::string& program, const std::string& tool,
                                            std::chrono::milliseconds limit) = 0;
  // True for an installer that starts nothing and only says what a run would do.
  virtual bool startsNothing() const { return false; }
};

// The run's installer: winget, started through `host` in the system folder.
//   resetSources: "winget source reset --force", both outputs discarded.
//   install: "winget install -e --id <packageId> --accept-source-agreements
//     --accept-package-agreements --silent", with winget's output on our own console.
//   upgrade: "winget upgrade --id <packageId> --exact --silent --accept-source-agreements
//     --accept-package-agreements", output as for install.
//   selfUpdate: "<program> -U", with its output on our own console.
class WingetInstaller final : public PackageInstaller {
 public:
  explicit WingetInstaller(ToolHost& host) : host_(host) {}

  platform::ChildOutcome resetSources() override;
  platform::ChildOutcome install(const std::string& packageId) override;
  platform::ChildOutcome upgrade(const std::string& packageId, const std::string& tool,
                                 std::chrono::milliseconds limit) override;
  platform::ChildOutcome selfUpdate(const std::string& program, const std::string& tool,
                                    std::chrono::milliseconds limit) override;

 private:
  ToolHost& host_;
};

// The preview's installer: starts nothing. Each request logs one warning that a run would
// install the missing tool (or upgrade the tool), and ends as a program that could not
// start.
class PreviewInstaller final : public PackageInstaller {
 public:
  platform::ChildOutcome resetSources() override;
  platform::ChildOutcome install(const std::string& packageId) override;
  platform::ChildOutcome upgrade(const std::string& packageId, const std::string& tool,
                                 std::chrono::milliseconds limit) override;
  platform::ChildOutcome selfUpdate(const std::string& program, const std::string& tool,
                                    std::chrono::milliseconds limit) override;
  bool startsNothing() const override { return true; }
};

// The run's installer over the system's tools.
PackageInstaller& systemPackageInstaller();

}  // namespace tunevane::tools
