#include "tools/media_env.h"

#include <vector>

#include "core/path.h"
#include "core/unicode_space.h"
#include "log/logger.h"
#include "tools/package_installer.h"
#include "tools/tool_steps.h"
#include "tools/ytdlp_age.h"

namespace tunevane {

namespace {

tools::MediaEnv& processMediaEnv() {
  static tools::MediaEnv mediaEnv(tools::systemToolHost(), tools::systemPackageInstaller(),
                                  tools::processYtDlpLocator());
  return mediaEnv;
}

// The one-time set-up, then the version report with the upkeep of yt-dlp: the same for a
// run and a preview, which differ only in the installer they were given.
MediaTools setUpAndReport(tools::MediaEnv& mediaEnv, tools::YtDlpLocator& locator,
                          tools::PackageInstaller& installer) {
  mediaEnv.setupMediaEnvOnce();
  tools::YtDlpUpkeep upkeep(tools::systemToolHost(), installer, tools::systemUpkeepRecord());
  return {[&locator] { return locator.getYtDlpBinaryWithFallback(); },
          tools::logMediaDiagnostics(tools::systemToolHost(), locator, platform::localNow(),
                                     &upkeep),
          [] { tools::noteYtDlpOutOfDate(tools::systemUpkeepRecord()); }};
}

}  // namespace

void setupMediaEnvOnce() { processMediaEnv().setupMediaEnvOnce(); }

std::string logMediaDiagnostics() {
  return tools::logMediaDiagnostics(tools::systemToolHost(), tools::processYtDlpLocator());
}

MediaTools setUpMediaTools() {
  return setUpAndReport(processMediaEnv(), tools::processYtDlpLocator(),
                        tools::systemPackageInstaller());
}

MediaTools lookUpMediaTools() {
  // The process's locator cannot serve a preview: it would install a missing yt-dlp, and
  // keeps its answer for the life of the process. The preview's own, over the installer
  // that installs nothing, lives as long.
  static tools::PreviewInstaller installer;
  static tools::YtDlpLocator locator(tools::systemToolHost(), installer);
  static tools::MediaEnv mediaEnv(tools::systemToolHost(), installer, locator);
  return setUpAndReport(mediaEnv, locator, installer);
}

namespace tools {

namespace {

constexpr const char* kFfmpegName = "ffmpeg";

std::string ffmpegStillMissingText(const platform::ToolPlatform& facts) {
  if (facts.windowsTools) {
    return "ffmpeg still NOT available in PATH. Please run manually in admin CMD:\n"
           "    winget source reset --force\n"
           "    winget install -e --id Gyan.FFmpeg --accept-source-agreements "
           "--accept-package-agreements --silent\n"
           "Then restart Tunevane.";
  }
  return "ffmpeg still NOT available in PATH. Please install it with the system's package "
         "manager, for example:\n"
         "    sudo apt install ffmpeg\n"
         "Then restart Tunevane.";
}

bool holdsFfmpeg(ToolHost& host, const std::string& dir) {
  return host.statPath(joinPath({dir, "ffmpeg.exe"}, host.facts().pathStyle)).has_value();
}

// The first of the usual install folders that holds ffmpeg.exe, or empty. Package folders
// that winget made are tried in name order.
std::string findInInstallFolders(ToolHost& host) {
  const PathStyle style = host.facts().pathStyle;
  const std::string packages = joinPath(
      {host.getEnv("LOCALAPPDATA").value_or(""), "Microsoft", "WinGet", "Packages"}, style);
  for (const std::string& dir : {std::string("C:\\Program Files\\ffmpeg\\bin"),
                                 std::string("C:\\Program Files (x86)\\ffmpeg\\bin"), packages}) {
    if (holdsFfmpeg(host, dir)) return dir;
  }
  Result<std::vector<platform::DirEntry>> entries = host.listDirectory(packages);
  if (!entries) return {};
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::directory) continue;
    const std::string bin = joinPath({packages, entry.name, "ffmpeg", "bin"}, style);
    if (holdsFfmpeg(host, bin)) return bin;
  }
  return {};
}

// ffmpeg's first output line: the text before the first line feed, trimmed.
std::string firstLine(const std::string& output) {
  return std::string(trimUnicodeSpace(std::string_view(output).substr(0, output.find('\n'))));
}

constexpr const char* kDeno = "deno";

std::string denoMissingText(const platform::ToolPlatform& facts) {
  const std::string lacking =
      "deno still NOT available in PATH; yt-dlp needs it as its JavaScript runtime to get "
      "YouTube's formats, so YouTube downloads may fail.";
  if (facts.windowsTools) {
    return lacking +
           " Please run manually in admin CMD:\n"
           "    winget install -e --id DenoLand.Deno --accept-source-agreements "
           "--accept-package-agreements --silent\n"
           "Then restart Tunevane.";
  }
  return lacking +
         " Install it with: curl -fsSL https://deno.land/install.sh | sh (or see "
         "https://docs.deno.com/runtime/getting_started/installation/), then restart Tunevane.";
}

// deno found on the search path that answers its version probe: its path, or empty.
std::string lookUpDeno(ToolHost& host) {
  Result<std::string> found = host.findProgram(kDeno);
  if (!found) return {};
  platform::ProcessSpec probe;
  probe.program = *found;
  probe.args = {"--version"};
  probe.workingDir = host.facts().systemFolder;
  if (!host.run(probe).status) {
    appLogger().debug().msg("deno failed its version test: " + *found);
    return {};
  }
  return *found;
}

}  // namespace

bool ensureDenoAvailable(ToolHost& host, PackageInstaller& installer) {
  std::string found = lookUpDeno(host);
  if (!found.empty()) {
    appLogger().info().msg("deno available dir=" + directoryOf(host, found));
    return true;
  }

  const platform::ToolPlatform facts = host.facts();
  if (facts.windowsTools) {
    appLogger().info().msg(
        "deno not found; resetting winget sources (winget source reset --force)");
    (void)installer.resetSources();
    appLogger().info().msg("Installing deno via winget/DenoLand (automatic command)");
    (void)installer.install("DenoLand.Deno");
    if (!(found = lookUpDeno(host)).empty()) {
      appLogger().info().msg("deno available in PATH: " + directoryOf(host, found));
      return true;
    }

    const std::string whereDir = findWithWhere(host, kDeno);
    if (!whereDir.empty()) {
      prependToPath(host, whereDir);  // stays, found or not
      if (!lookUpDeno(host).empty()) {
        appLogger().info().msg("deno found via 'where' in: " + whereDir +
                               " (added to process PATH)");
        return true;
      }
    }

    // winget puts a portable package's command in a folder that it adds to the user's
    // registry Path; the children we start get it through ours.
    refreshWindowsPathFromRegistry(host);
    if (!(found = lookUpDeno(host)).empty()) {
      appLogger().info().msg("deno available after PATH refresh: " + directoryOf(host, found));
      return true;
    }
  }

  appLogger().warn().msg(denoMissingText(facts));
  return false;
}

bool ensureFfmpegAvailable(ToolHost& host, PackageInstaller& installer) {
  Result<std::string> found = host.findProgram(kFfmpegName);
  if (found) {
    appLogger().info().msg("ffmpeg available dir=" + directoryOf(host, *found));
    return true;
  }

  const platform::ToolPlatform facts = host.facts();
  if (facts.windowsTools) {
    appLogger().info().msg(
        "ffmpeg not found; resetting winget sources (winget source reset --force)");
    (void)installer.resetSources();
    appLogger().info().msg("Installing ffmpeg via winget/Gyan (automatic command)");
    (void)installer.install("Gyan.FFmpeg");
    if ((found = host.findProgram(kFfmpegName))) {
      appLogger().info().msg("ffmpeg available in PATH: " + directoryOf(host, *found));
      return true;
    }

    const std::string whereDir = findFfmpegWithWhere(host);
    if (!whereDir.empty()) {
      prependToPath(host, whereDir);  // stays, found or not
      if (host.findProgram(kFfmpegName)) {
        appLogger().info().msg("ffmpeg found via 'where' in: " + whereDir +
                               " (added to process PATH)");
        return true;
      }
    }

    refreshWindowsPathFromRegistry(host);
    if ((found = host.findProgram(kFfmpegName))) {
      appLogger().info().msg("ffmpeg available after PATH refresh: " +
                             directoryOf(host, *found));
      return true;
    }

    const std::string hit = findInInstallFolders(host);
    if (!hit.empty()) {
      prependToPath(host, hit);
      if (host.findProgram(kFfmpegName)) {
        appLogger().info().msg("ffmpeg found in: " + hit + " (added to PATH for process)");
        return true;
      }
    }
  }

  appLogger().warn().msg(ffmpegStillMissingText(facts));
  return false;
}

std::string findFfmpegWithWhere(ToolHost& host) { return findWithWhere(host, kFfmpegName); }

void MediaEnv::setupMediaEnvOnce() {
  std::call_once(mediaEnvOnce_, [this] {
    (void)ensureFfmpegAvailable(host_, installer_);
    (void)locator_.getYtDlpBinaryWithFallback();
    (void)ensureDenoAvailable(host_, installer_);
  });
}

std::string logMediaDiagnostics(ToolHost& host, YtDlpLocator& locator,
                                const platform::LocalTime& today, YtDlpUpkeep* upkeep) {
  const std::string ytDlp = locator.getYtDlpBinaryWithFallback();
  appLogger().info().msg("Using yt-dlp binary yt_dlp=" + ytDlp);

  platform::ProcessSpec spec;
  spec.program = ytDlp;
  spec.args = {"--version"};
  spec.mergeOutput = true;
  // Not in the folder we were started from: yt-dlp would read a yt-dlp.conf there.
  spec.workingDir = host.facts().systemFolder;
  platform::ProcessResult result = host.run(spec);
  std::string staleWarning;
  if (!result.status) {
    appLogger().warn().err(result.status.error()).msg("yt-dlp --version failed");
  } else {
    const std::string version(trimUnicodeSpace(result.out));
    appLogger().info().msg("yt-dlp version yt_dlp_version=" + version);
    staleWarning = upkeep != nullptr ? upkeep->keepCurrent(ytDlp, version, today).warning
                                     : staleYtDlpWarning(version, today, host.facts());
  }

  spec.program = kFfmpegName;
  spec.args = {"-version"};
  result = host.run(spec);
  if (!result.status) {
    appLogger().warn().err(result.status.error()).msg(
        "ffmpeg not available or failed ffmpeg=ffmpeg");
  } else {
    appLogger().info().msg("ffmpeg available ffmpeg=ffmpeg ffmpeg_version=\"" +
                           firstLine(result.out) + "\"");
  }
  // A deno that cannot be run says nothing here: the set-up has warned already.
  spec.program = kDeno;
  spec.args = {"--version"};
  if (result = host.run(spec); result.status) {
    appLogger().info().msg("deno available deno=deno deno_version=\"" + firstLine(result.out) +
                           "\"");
  }
  // After the whole version report, which keeps its lines as they were.
  if (!staleWarning.empty()) appLogger().warn().msg(staleWarning);
  return staleWarning;
}

}  // namespace tools
}  // namespace tunevane
