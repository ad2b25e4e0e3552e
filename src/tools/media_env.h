// Making ffmpeg and yt-dlp available at start-up, and logging which ones are used.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "platform/clock.h"

#include "tools/package_installer.h"
#include "tools/tool_host.h"
#include "tools/ytdlp_locator.h"
#include "tools/ytdlp_upkeep.h"

namespace tunevane {

// Once per process: ensureFfmpegAvailable, then the yt-dlp locator, then
// ensureDenoAvailable. A call made while the
// first one runs waits for it; every later call does nothing.
void setupMediaEnvOnce();

// Logs the yt-dlp path in use and the versions of yt-dlp, ffmpeg and deno (upgrading a
// stale yt-dlp on Windows first), then the warning about yt-dlp, which it returns (empty
// when there is none).
std::string logMediaDiagnostics();

// What the rest of a run needs from the tools once they are set up and reported.
struct MediaTools {
  std::function<std::string()> ytDlpProgram;  // the yt-dlp path every call uses
  std::string staleYtDlpWarning;              // empty when yt-dlp is not known to be old
  // Notes that yt-dlp's YouTube support failed, so that the next run upgrades it.
  std::function<void()> ytDlpOutOfDate;
};

// setupMediaEnvOnce, then logMediaDiagnostics: the run's tools, installed where missing.
MediaTools setUpMediaTools();

// The same set-up and report for a preview: the same steps, handed the preview's
// installer, so the tools are looked up and none is installed.
MediaTools lookUpMediaTools();

namespace tools {

// True when ffmpeg is found on the search path in the end, possibly after asking
// `installer` for it, widening PATH through `where`, the registry or the usual install
// folders. False after the warn line that tells the user what to do.
bool ensureFfmpegAvailable(ToolHost& host, PackageInstaller& installer);

// True when deno, the JavaScript runtime yt-dlp needs for YouTube, is found on the search
// path and answers its version probe in the end, possibly after asking `installer` for it
// and widening PATH through `where` or the registry. False after one warn line that says
// what YouTube downloads lack and how to install it.
bool ensureDenoAvailable(ToolHost& host, PackageInstaller& installer);

// The directory of the first match of `where ffmpeg`, or empty.
std::string findFfmpegWithWhere(ToolHost& host);

// The one-time set-up over a given host, installer and locator (the locator is given the
// same installer).
class MediaEnv {
 public:
  MediaEnv(ToolHost& host, PackageInstaller& installer, YtDlpLocator& locator)
      : host_(host), installer_(installer), locator_(locator) {}
  MediaEnv(const MediaEnv&) = delete;
  MediaEnv& operator=(const MediaEnv&) = delete;

  void setupMediaEnvOnce();

 private:
  ToolHost& host_;
  PackageInstaller& installer_;
  YtDlpLocator& locator_;
  std::once_flag mediaEnvOnce_;
};

// Returns the warning about an old yt-dlp, judged against `today`, or empty. With an
// `upkeep`, a yt-dlp that is due is upgraded right after its version line (see YtDlpUpkeep).
std::string logMediaDiagnostics(ToolHost& host, YtDlpLocator& locator,
                                const platform::LocalTime& today = platform::localNow(),
                                YtDlpUpkeep* upkeep = nullptr);

}  // namespace tools
}  // namespace tunevane
