#include "run/program.h"

#include <string>

#include "catalogue/catalogue_client.h"
#include "catalogue/playlist_db.h"
#include "console/banner.h"
#include "console/embedded_env.h"
#include "console/logger.h"
#include "core/build_settings.h"
#include "library/library_root.h"
#include "library/reconciliation.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/http.h"
#include "platform/process.h"
#include "run/base_dir.h"
#include "run/run_driver.h"
#include "run/library_operations.h"
#include "spotify/access_token.h"
#include "tools/media_env.h"
#include "tools/ytdlp_locator.h"

namespace tunevane {

namespace {

// Fixes accessToken. Without a token the run cannot go on: fatal.
bool obtainAccessToken() {
  Result<std::string> token = getSpotifyAccessToken(
      *platform::makeHttpTransport(), platform::processEnvironment(),
      settings::spotifyAccountsBaseUrl, settings::fallbackClientId,
      settings::fallbackClientSecret);
  if (!token || token->empty()) {
    appLogger().fatal().err(token ? nullptr : &token.error())
        .msg("Failed to obtain Spotify access token; check SPOTIFY/SPOTIPY env variables");
    return false;
  }
  accessToken = std::move(*token);
  return true;
}

// Fixes playlistsByDJ. A catalogue that cannot be fetched or read is fatal; one that the
// service refused comes back empty and the run goes on.
bool fetchCatalogue() {
  Result<PlaylistsByDJ> catalogue = getPlaylistsFromSupabase(
      *platform::makeHttpTransport(), settings::catalogueBaseUrl, settings::catalogueApiKey);
  if (catalogue) {
    playlistsByDJ.swap(*catalogue);
    return true;
  }
  appLogger().fatal().err(catalogue.error()).msg("Could not fetch playlists from Supabase");
  return false;
}

}  // namespace

int runProgram() {
  ShowBanner();
  setAppLogger(InitLogger());

  setupMediaEnvOnce();
  logMediaDiagnostics();

  loadEmbeddedEnv(settings::embeddedEnv, platform::processEnvironment());

  playlistsBaseDir = getPlaylistsBaseDir();
  appLogger().info().str("playlists_dir", playlistsBaseDir).msg("Using playlists directory");

  if (!obtainAccessToken() || !fetchCatalogue()) return 1;  // the fatal line ended it
  logExpectedPlaylists(playlistsByDJ, playlistsBaseDir);

  RunContext context;
  context.playlistsBaseDir = playlistsBaseDir;
  context.accessToken = accessToken;
  context.spotifyApiBaseUrl = settings::spotifyApiBaseUrl;
  context.defaultSpotifyCoverUrl = settings::defaultSpotifyCoverUrl;
  context.youtubeCoverUrl = settings::youtubeCoverUrl;
  context.newHttpClient = [] { return platform::makeHttpTransport(); };
  context.processes = &platform::systemProcessRunner();
  context.ytDlpProgram = [] { return getYtDlpBinaryWithFallback(); };
  LibraryOperations operations(context);
  const ProgressTitle title{[](std::string_view text) { platform::setConsoleTitle(text); },
                            [] { platform::restoreConsoleTitle(); }};
  syncPlaylists(playlistsByDJ, operations, title);

  pruneOrphanPlaylistsByDB(playlistsByDJ, playlistsBaseDir);
  appLogger().info().msg("---DONE---");
  appLogger().info().msg("Press Enter to exit...");
  (void)platform::readStdinLine();
  return 0;
}

}  // namespace tunevane
