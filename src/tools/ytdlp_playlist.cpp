/*
 * Stands in for the yt-dlp playlist calls: each function ignores its arguments, starts no process
 * and returns the same failure, so a caller gets an error result and never an empty title or
 * listing.
 */
#include "tools/ytdlp.h"

namespace tunevane::tools {

// Provisional until the playlist calls land.
Result<YouTubePlaylistResp> decodeYouTubePlaylistResp(std::string_view) {
  return fail("yt-dlp playlists are not available in this build");
}

Result<std::string> runPlaylistTitle(platform::ProcessRunner&, const std::string&,
                                     const std::string&) {
  return fail("yt-dlp playlists are not available in this build");
}

Result<std::string> runPlaylistListing(platform::ProcessRunner&, const std::string&,
                                       const std::string&) {
  return fail("yt-dlp playlists are not available in this build");
}

}  // namespace tunevane::tools
