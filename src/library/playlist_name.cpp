/*
 * Asks a playlist's service for its title and turns it into a folder name. getName chooses the Web
 * API or yt-dlp by Type, which must be set before the call; the helpers return the raw title and
 * write Image, and for Spotify also Private, straight into the playlist. Name is assigned last, so
 * after a failure or a private result it still holds the caller's text.
 */
#include "library/playlist_ops.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "services/spotify/web_api.h"
#include "services/youtube/ytdlp.h"

namespace tunevane {

namespace {

// The Spotify name, or an error (logged here only where the reason needs it).
Result<std::string> spotifyName(Playlist& playlist, const RunContext& context,
                                net::HttpTransport* given) {
  // A client made here lives until the return; a given one stays the caller's.
  const std::unique_ptr<net::HttpTransport> own = given ? nullptr : context.newHttpClient();
  net::HttpTransport* http = given ? given : own.get();
  spotify::WebApiGet get;
  get.url = spotify::playlistUrl(context.spotifyApiBaseUrl, playlist.ID);
  get.accessToken = context.accessToken;
  get.playlistId = playlist.ID;
  Result<net::HttpResponse> response =
      spotify::getWithRateLimitRetries(*http, get, context.sleep);
  if (!response) return fail(response.error());

  if (response->status == 404) {
    appLogger().warn().msg(std::string("playlist [")
                               .append(logtext::oneLine(playlist.Owner))
                               .append(" @ ")
                               .append(logtext::oneLine(playlist.ID))
                               .append("] not found"));
    playlist.Private = true;
    // Not found counts as success with an empty title, so the caller has to test Private before
    // using the text.
    return std::string();
  }
  if (response->status != 200) {
    const std::string status = response->statusText.empty()
                                   ? net::statusText(response->status)
                                   : response->statusText;
    return fail("failed to get playlist name: " + status);
  }
  // Checked after the status, so a 404 whose body broke off still marks the playlist private.
  if (response->bodyError) {
    appLogger().error().err(*response->bodyError).msg("failed to read playlist name response");
    return fail(*response->bodyError);
  }
  Result<spotify::PlaylistDetails> details = spotify::decodePlaylistDetails(response->body);
  if (!details) {
    appLogger().error().err(details.error()).msg("failed to unmarshal playlist name response");
    return fail(details.error());
  }
  if (!details->name) return fail("playlist name not found in response");

  // Reached only once a name is present: a failed request leaves the catalogue's image in place.
  playlist.Image =
      details->coverUrl.empty() ? context.defaultSpotifyCoverUrl : details->coverUrl;
  return *details->name;
}

Result<std::string> youtubeName(Playlist& playlist, const RunContext& context) {
  Result<std::string> title =
      tools::runPlaylistTitle(*context.processes, context.ytDlpProgram(), playlist.ID,
                              context.toolFolder);
  if (!title) {
    appLogger().error().err(title.error()).msg("error running yt-dlp for playlist title");
    return title;
  }
  playlist.Image = context.youtubeCoverUrl;
  return title;
}

}  // namespace

Status getName(Playlist& playlist, const RunContext& context, net::HttpTransport* http) {
  appLogger().debug().str("owner", playlist.Owner)
      .msg(std::string("[").append(logtext::oneLine(playlist.ID)) + "] getting name ...");
  // Cleared first, so a flag from an earlier call cannot make a found playlist look private.
  playlist.Private = false;

  Result<std::string> rawName = playlist.Type == kPlaylistTypeSpotify
                                    ? spotifyName(playlist, context, http)
                                    : youtubeName(playlist, context);
  if (!rawName) return fail(rawName.error());
  // Without this return the empty title of a private playlist would overwrite Name.
  if (playlist.Private) return {};
  playlist.Name = playlistFolderName(*rawName, playlist.Type);
  return {};
}

}  // namespace tunevane
