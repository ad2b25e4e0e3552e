#include "app/program.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "app/base_dir.h"
#include "core/build_settings.h"
#include "library/cover_cache.h"
#include "library/run_stop.h"
#include "log/banner.h"
#include "log/embedded_env.h"
#include "log/logger.h"
#include "net/http.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/interrupt.h"
#include "platform/library_lock.h"
#include "platform/process.h"
#include "platform/tool_platform.h"
#include "services/catalogue/catalogue_client.h"
#include "services/catalogue/playlist_db.h"
#include "services/spotify/access_token.h"
#include "sync/apply.h"
#include "sync/crates.h"
#include "sync/effects.h"
#include "sync/preview.h"
#include "sync/prune_plan.h"
#include "sync/resolve.h"
#include "sync/run_driver.h"
#include "tools/media_env.h"
#include "tools/reporting_runner.h"

namespace tunevane {

namespace {

// The Spotify token. Without one the run cannot go on: fatal, and nothing comes back.
std::optional<std::string> obtainAccessToken() {
  Result<std::string> token = getSpotifyAccessToken(
      *net::makeHttpTransport(), platform::processEnvironment(),
      settings::spotifyAccountsBaseUrl, settings::fallbackClientId,
      settings::fallbackClientSecret);
  if (!token || token->empty()) {
    appLogger().fatal().err(token ? nullptr : &token.error())
        .msg("Failed to obtain Spotify access token; check SPOTIFY/SPOTIPY env variables");
    return std::nullopt;
  }
  return std::move(*token);
}

// The catalogue grouped by DJ. One that cannot be fetched or read is fatal, and nothing
// comes back; one that the service refused comes back empty and the run goes on.
std::optional<PlaylistsByDJ> fetchCatalogue() {
  Result<PlaylistsByDJ> catalogue = getPlaylistsFromSupabase(
      *net::makeHttpTransport(), settings::catalogueBaseUrl, settings::catalogueApiKey);
  if (catalogue) return std::move(*catalogue);
  appLogger().fatal().err(catalogue.error()).msg("Could not fetch playlists from Supabase");
  return std::nullopt;
}

// The library's lock, held until the run ends: two runs on one library would download
// into the same staging files and tidy each other's downloads away. While another run
// holds it this run ends at once (fatal), before it has made or changed anything; where
// the file system offers no lock the run goes on without one.
std::unique_ptr<platform::LibraryLock> lockLibrary(const std::string& baseDir) {
  Result<std::unique_ptr<platform::LibraryLock>> lock = platform::lockLibrary(baseDir);
  if (lock) return std::move(*lock);
  if (lock.error().is(ErrorKind::held)) {
    appLogger().fatal().str("playlists_dir", baseDir)
        .msg("Another run is already syncing this playlists directory; this one ends without "
             "changing anything");
    return nullptr;
  }
  appLogger().warn().err(lock.error()).str("playlists_dir", baseDir)
      .msg("cannot lock the playlists directory against a second run; going on without it");
  return std::make_unique<platform::LibraryLock>();
}

}  // namespace

int runProgram(RunMode mode) {
  const bool preview = mode == RunMode::preview;
  // Ctrl+C or a closed window: the title goes back and the children (winget, yt-dlp)
  // get about two seconds to end on their own before the process ends.
  platform::endGracefullyOnInterrupt([] { platform::restoreConsoleTitle(); },
                                     std::chrono::seconds(2));
  ShowBanner();
  setAppLogger(InitLogger());

  const MediaTools media = preview ? lookUpMediaTools() : setUpMediaTools();

  loadEmbeddedEnv(settings::embeddedEnv, platform::processEnvironment());

  // The start-up values live here and reach the rest of the run as parameters.
  RunContext context;
  context.playlistsBaseDir = preview ? findPlaylistsBaseDir() : getPlaylistsBaseDir();
  appLogger().info().str("playlists_dir", context.playlistsBaseDir)
      .msg("Using playlists directory");
  // A preview of a library that does not exist yet has nothing to lock, and makes nothing.
  std::unique_ptr<platform::LibraryLock> libraryLock;
  if (!preview || platform::statPath(context.playlistsBaseDir)) {
    libraryLock = lockLibrary(context.playlistsBaseDir);
    if (!libraryLock) return 1;  // the fatal line ended the process
  }

  std::optional<std::string> accessToken = obtainAccessToken();
  if (!accessToken) return 1;  // the fatal line ended the process
  context.accessToken = std::move(*accessToken);
  std::optional<PlaylistsByDJ> playlistsByDJ = fetchCatalogue();
  if (!playlistsByDJ) return 1;
  logExpectedPlaylists(*playlistsByDJ, context.playlistsBaseDir);

  context.spotifyApiBaseUrl = settings::spotifyApiBaseUrl;
  context.defaultSpotifyCoverUrl = settings::defaultSpotifyCoverUrl;
  context.youtubeCoverUrl = settings::youtubeCoverUrl;
  context.newHttpClient = [] { return net::makeHttpTransport(); };
  context.processes = &tools::reportingProcessRunner();
  context.ytDlpProgram = media.ytDlpProgram;
  context.toolFolder = platform::systemFolder();
  context.ffmpegProgram = "ffmpeg";
  CoverCache covers(context.newHttpClient);
  context.covers = &covers;
  RunStop stop;
  context.stop = &stop;
  LibrarySource source(context);
  if (preview) {
    (void)previewSync(*playlistsByDJ, source, context.playlistsBaseDir);
  } else {
    LibraryEffects effects(context);
    const ProgressTitle title{[](std::string_view text) { platform::setConsoleTitle(text); },
                              [] { platform::restoreConsoleTitle(); }};
    const SyncReport report = syncPlaylists(*playlistsByDJ, source, effects, &stop, title);
    logFailedTracks(report.failed, media.staleYtDlpWarning);
    // A failure that a newer yt-dlp fixes has the next run upgrade it first.
    if (std::any_of(report.failed.begin(), report.failed.end(), [](const FailedTrack& f) {
          return f.cause == tools::YtDlpCause::outOfDate;
        })) {
      media.ytDlpOutOfDate();
    }
    if (stop.stopped()) logRefusalStop(stop.cause(), stop.errorLine(), report.left);

    applyPrune(planLibraryPrune(*playlistsByDJ, context.playlistsBaseDir, report.plan), effects);
    // After the prune: a folder it removed took its list along and leaves the collection.
    forEachCrateFile(report.crates, context.playlistsBaseDir,
                     [](const std::string& folder) {
                       const Result<platform::EntryKind> kind = platform::statPath(folder);
                       return kind && *kind == platform::EntryKind::directory;
                     },
                     [&effects](const std::string& path, const std::string& text) {
                       effects.writeListFile(path, text);
                     });
    appLogger().info().msg("---DONE---");
  }
  // The run's last change is made: a next start (by hand, or the Task Scheduler's while
  // this window waits for Enter) may have the library.
  libraryLock.reset();
  appLogger().info().msg("Press Enter to exit...");
  (void)platform::readStdinLine();
  return 0;
}

}  // namespace tunevane
