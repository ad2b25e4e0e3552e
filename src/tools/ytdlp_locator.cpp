#include "tools/ytdlp_locator.h"

#include "log/logger.h"
#include "tools/tool_steps.h"

namespace tunevane {

std::string getYtDlpBinaryWithFallback() {
  return tools::processYtDlpLocator().getYtDlpBinaryWithFallback();
}

namespace tools {

namespace {

constexpr const char* kName = "yt-dlp";

std::string stillMissingText(const platform::ToolPlatform& facts) {
  if (facts.windowsTools) {
    return "yt-dlp still NOT available in PATH. Please run manually in admin CMD:\n"
           "winget source reset --force\n"
           "winget install -e --id yt-dlp.yt-dlp --accept-source-agreements "
           "--accept-package-agreements --silent\n"
           "Then restart Tunevane.";
  }
  return "yt-dlp still NOT available in PATH. Please install it with the system's package "
         "manager, for example:\n"
         "sudo apt install yt-dlp\n"
         "Then restart Tunevane.";
}

}  // namespace

YtDlpLocator& processYtDlpLocator() {
  static YtDlpLocator locator(systemToolHost(), systemPackageInstaller());
  return locator;
}

std::string YtDlpLocator::getYtDlpBinaryWithFallback() {
  if (ytDlpResolved_.load(std::memory_order_acquire)) return ytDlpPath_;
  std::lock_guard lock(resolving_);
  if (!ytDlpResolved_.load(std::memory_order_relaxed)) {
    ytDlpPath_ = resolve();
    ytDlpResolved_.store(true, std::memory_order_release);
  }
  return ytDlpPath_;
}

bool YtDlpLocator::lookup(std::string& found) {
  Result<std::string> path = host_.findProgram(kName);
  if (!path || !testYtDlpBinary(host_, *path)) return false;
  found = std::move(*path);
  return true;
}

std::string YtDlpLocator::resolve() {
  std::string found;
  if (lookup(found)) {
    appLogger().info().msg("✓ selected yt-dlp from PATH: " + found);
    return found;
  }

  const platform::ToolPlatform facts = host_.facts();
  if (facts.windowsTools) {
    appLogger().info().msg(
        "yt-dlp not found; resetting winget sources (winget source reset --force)");
    (void)installer_.resetSources();
    appLogger().info().msg("Installing yt-dlp via winget (automatic command)");
    (void)installer_.install("yt-dlp.yt-dlp");
    if (lookup(found)) {
      appLogger().info().msg("✓ yt-dlp available in PATH after winget: " +
                             directoryOf(host_, found));
      return found;
    }

    const std::string whereDir = findYtDlpWithWhere(host_);
    if (!whereDir.empty()) {
      prependToPath(host_, whereDir);  // stays, found or not
      if (lookup(found)) {
        appLogger().info().msg("✓ yt-dlp found via 'where' in: " + whereDir +
                               " (added to PATH)");
        return found;
      }
    }

    refreshWindowsPathFromRegistry(host_);
    if (lookup(found)) {
      appLogger().info().msg("✓ yt-dlp available after PATH refresh: " +
                             directoryOf(host_, found));
      return found;
    }
  }

  appLogger().warn().msg(stillMissingText(facts));
  return kName;
}

bool testYtDlpBinary(ToolHost& host, const std::string& path) {
  Result<platform::EntryKind> status = host.statPath(path);
  if (!status && status.error().is(ErrorKind::missing)) {
    appLogger().debug().msg("binary does not exist: " + path);
    return false;
  }
  platform::ProcessSpec spec;
  spec.program = path;
  spec.args = {"--version"};
  // Not in the folder we were started from: yt-dlp would read a yt-dlp.conf there.
  spec.workingDir = host.facts().systemFolder;
  const platform::ProcessResult result = host.run(spec);
  if (!result.status) {
    appLogger().debug().msg("binary failed version test: " + path + " - " +
                            result.status.error().message());
    return false;
  }
  appLogger().debug().msg("binary passed test: " + path);
  return true;
}

std::string findYtDlpWithWhere(ToolHost& host) { return findWithWhere(host, kName); }

}  // namespace tools
}  // namespace tunevane
