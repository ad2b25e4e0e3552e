// Every yt-dlp call the program makes, and the JSON documents it reads back. A call
// succeeds when yt-dlp starts and exits with status 0.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/process.h"

namespace tunevane::tools {

struct YTSearchEntry {
  std::string Url;    // url
  std::string Title;  // title
};

// The answer of a track search: the first entry's url is the track's page.
struct YTSearchResponse {
  std::vector<YTSearchEntry> Entries;  // entries
};

struct YouTubePlaylistEntry {
  std::string Title;  // title
  std::string URL;    // url
};

// A flat playlist listing, entries in playlist order.
struct YouTubePlaylistResp {
  std::string Title;                          // title
  std::vector<YouTubePlaylistEntry> Entries;  // entries
};

// Strict about kinds, lenient about missing keys and a missing or null `entries`.
Result<YTSearchResponse> decodeYTSearchResponse(std::string_view json);
Result<YouTubePlaylistResp> decodeYouTubePlaylistResp(std::string_view json);

// Playlist title: standard output trimmed of white space at both ends.
Result<std::string> runPlaylistTitle(platform::ProcessRunner& runner, const std::string& program,
                                     const std::string& playlistId);

// Playlist listing: the raw standard output (one JSON document).
Result<std::string> runPlaylistListing(platform::ProcessRunner& runner,
                                       const std::string& program,
                                       const std::string& playlistId);

}  // namespace tunevane::tools
