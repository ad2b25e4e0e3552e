#include <limits>
#include <memory>
#include <string>

#include "core/redact.h"
#include "library/playlist_ops.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "net/http_url.h"
#include "services/spotify/web_api.h"
#include "services/youtube/ytdlp.h"

namespace tunevane {

namespace {

// The one DJ whose tracks are kept as WAV; the name is compared byte for byte.
constexpr std::string_view kWavOwner = "plumo";

// Every track of a playlist holds the one text of its folder.
std::shared_ptr<Track> newTrack(const SharedText& folder, std::string name, std::string url,
                                const std::string& format) {
  auto track = std::make_shared<Track>();
  track->URL = std::move(url);
  track->Name = std::move(name);
  track->DirName = folder;
  track->Format = format;
  return track;
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
  return out;
}

// The tracks of one album share its data through `albums`.
TrackMetadata metadataOf(spotify::PageTrack&& item, AlbumShelf& albums) {
  TrackMetadata metadata;
  metadata.title = std::move(item.name);
  metadata.artists = std::move(item.artists);
  metadata.albumData = albums.shelve({.album = std::move(item.albumName),
                                      .albumArtists = std::move(item.albumArtists),
                                      .releaseDate = std::move(item.releaseDate),
                                      .coverUrl = std::move(item.coverUrl)});
  metadata.trackNumber = item.trackNumber;
  metadata.discNumber = item.discNumber;
  metadata.isrc = std::move(item.isrc);
  return metadata;
}

Status listSpotifyTracks(Playlist& playlist, const RunContext& context,
                         const std::string& format, net::HttpTransport* given) {
  const std::unique_ptr<net::HttpTransport> own = given ? nullptr : context.newHttpClient();
  net::HttpTransport* client = given ? given : own.get();
  const SharedText folder(playlist.Path);
  AlbumShelf albums;
  std::size_t offset = 0;
  for (;;) {
    spotify::WebApiGet get;
    get.url = spotify::tracksPageUrl(context.spotifyApiBaseUrl, playlist.ID, offset);
    get.accessToken = context.accessToken;
    get.playlistId = playlist.ID;
    get.readFailedBody = true;
    if (auto address = net::http::parseUrl(get.url); !address) {
      plainLog("Error creating request:", address.error());
      return fail(address.error());
    }

    Result<net::HttpResponse> response =
        spotify::getWithRateLimitRetries(*client, get, context.sleep);
    if (!response) {
      appLogger().error().err(response.error())
          .msg(std::string("error getting inet tracks for playlist ")
                   .append(logtext::oneLine(playlist.ID)));
      return fail(response.error());
    }
    if (response->status != 200) {
      appLogger().error().str("playlist", playlist.ID).integer("status", response->status)
          // A token the service echoes back stays out of the log.
          .rawJson("body", redactedText(std::move(response->body), {context.accessToken}))
          .msg("Spotify tracks fetch failed");
      const std::string status = response->statusText.empty()
                                     ? net::statusText(response->status)
                                     : response->statusText;
      return fail("spotify tracks request failed: " + status);
    }

    // A body that broke off fails to decode below; the break itself says nothing more.
    Result<spotify::TracksPage> page = spotify::decodeTracksPage(response->body);
    if (!page) {
      plainLog("Error parsing response:", page.error());
      return fail(page.error());
    }
    for (std::size_t i = 0; i < page->items.size(); ++i) {
      spotify::PageTrack& item = page->items[i];
      // A removed or region-locked track comes as a null track: searching its empty name
      // would save some random video as "-.mp3".
      if (item.name.empty()) {
        appLogger().warn().str("playlist", playlist.Name).str("playlist_id", playlist.ID)
            .integer("position", static_cast<std::int64_t>(offset + i + 1))
            .msg("unavailable track left out of the listing");
        continue;
      }
      std::string name = item.name;
      name += " - ";
      name += joined(item.artists, ", ");
      auto track = newTrack(folder, std::move(name), "", format);
      track->DurationMs = item.durationMs;
      track->Explicit = item.explicitContent;
      track->Metadata = metadataOf(std::move(item), albums);
      playlist.Tracks.push_back(std::move(track));
    }
    if (page->next.empty()) return {};
    // Asking again from the same offset would get the same empty page forever, and
    // stopping here would pass a cut list to the tidying, which deletes what it lacks.
    if (page->items.empty()) {
      appLogger().error().str("playlist", playlist.ID)
          .integer("offset", static_cast<std::int64_t>(offset))
          .msg("Spotify tracks page holds no items but is not the last");
      return fail("spotify tracks page at offset " + std::to_string(offset) +
                  " holds no items but is not the last");
    }
    // Counted in the service's items, left-out ones included, so no item is asked twice.
    offset += page->items.size();
  }
}

Status listYouTubeTracks(Playlist& playlist, const RunContext& context,
                         const std::string& format) {
  Result<std::string> listing =
      tools::runPlaylistListing(*context.processes, context.ytDlpProgram(), playlist.ID,
                                context.toolFolder);
  if (!listing) {
    appLogger().error().err(listing.error())
        .msg(std::string("error running yt-dlp command: ")
                 .append(logtext::oneLine(listing.error().message())));
    return fail(listing.error());
  }
  Result<tools::YouTubePlaylistResp> decoded = tools::decodeYouTubePlaylistResp(*listing);
  if (!decoded) {
    appLogger().error().err(decoded.error()).msg("failed to unmarshal yt-dlp response");
    return fail(decoded.error());
  }
  // The listing's own title is the album; the catalogue's name when it has none.
  AlbumData listed;
  listed.album = decoded->Title.empty() ? playlist.Name : decoded->Title;
  const std::shared_ptr<const AlbumData> album = AlbumShelf().shelve(std::move(listed));
  const SharedText folder(playlist.Path);
  for (tools::YouTubePlaylistEntry& entry : decoded->Entries) {
    auto track = newTrack(folder, entry.Title, std::move(entry.URL), format);
    track->Metadata.title = std::move(entry.Title);
    if (!entry.Channel.empty()) track->Metadata.artists.push_back(std::move(entry.Channel));
    track->Metadata.albumData = album;
    if (entry.DurationMs > 0 && entry.DurationMs <= std::numeric_limits<int>::max()) {
      track->DurationMs = static_cast<int>(entry.DurationMs);
    }
    playlist.Tracks.push_back(std::move(track));
  }
  return {};
}

}  // namespace

Status getInetTracks(Playlist& playlist, const RunContext& context,
                     net::HttpTransport* http) {
  const std::string format = playlist.Owner == kWavOwner ? "wav" : "mp3";
  Status listed = playlist.Type == kPlaylistTypeSpotify
                      ? listSpotifyTracks(playlist, context, format, http)
                      : listYouTubeTracks(playlist, context, format);
  if (!listed) return listed;
  appLogger().info().str("playlist", playlist.Name)
      .integer("tracks", static_cast<std::int64_t>(playlist.Tracks.size()))
      .msg("tracks gotten ...");
  return {};
}

}  // namespace tunevane
