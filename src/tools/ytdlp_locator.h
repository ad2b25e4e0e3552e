// Finding the yt-dlp program once per process.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "tools/package_installer.h"
#include "tools/tool_host.h"

namespace tunevane {

// The yt-dlp program path every yt-dlp call uses. The first call resolves it; every
// later call returns the same answer without a lookup or a log line. Never fails.
std::string getYtDlpBinaryWithFallback();

namespace tools {

// Resolves yt-dlp once: the search path, then (where the platform has them) the
// installer, `where` and the registry's PATH; the answer is cached for the life of the
// object.
class YtDlpLocator {
 public:
  YtDlpLocator(ToolHost& host, PackageInstaller& installer)
      : host_(host), installer_(installer) {}
  YtDlpLocator(const YtDlpLocator&) = delete;
  YtDlpLocator& operator=(const YtDlpLocator&) = delete;

  // A full path when a step found a working yt-dlp, else the bare name "yt-dlp".
  std::string getYtDlpBinaryWithFallback();

 private:
  std::string resolve();
  // The search-path lookup with its version probe; the found path on success.
  bool lookup(std::string& found);

  ToolHost& host_;
  PackageInstaller& installer_;
  // Resolution runs once; afterwards callers read the answer without taking the lock.
  std::mutex resolving_;
  std::atomic<bool> ytDlpResolved_{false};
  std::string ytDlpPath_;
};

// The locator behind getYtDlpBinaryWithFallback(), over the system's tools and the run's
// installer.
YtDlpLocator& processYtDlpLocator();

// True when `path` is not reported missing and "<path> --version" succeeds.
bool testYtDlpBinary(ToolHost& host, const std::string& path);

// The directory of the first match of `where yt-dlp`, or empty.
std::string findYtDlpWithWhere(ToolHost& host);

}  // namespace tools
}  // namespace tunevane
