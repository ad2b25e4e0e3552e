#include "run/library_operations.h"

#include "library/playlist_ops.h"
#include "library/cover_cache.h"
#include "library/track_download.h"
#include "library/track_tagging.h"

namespace tunevane {

Status LibraryOperations::init(Playlist& playlist) { return Init(playlist, context_); }

TrackFile LibraryOperations::checkFile(const Track& track) { return track.CheckFile(); }

std::vector<TrackFile> LibraryOperations::checkFiles(const Playlist& playlist) {
  return checkTrackFiles(playlist.Tracks, playlist.Path);
}

std::string LibraryOperations::path(const Track& track) { return track.Path(); }

void LibraryOperations::pruneExtraLocalTracks(Playlist& playlist,
                                              std::span<const Playlist* const> sameFolder) {
  tunevane::pruneExtraLocalTracks(playlist, sameFolder);
}

// The album's cover stays in memory while a track of the album is still to be downloaded,
// and no longer.
void LibraryOperations::willDownload(const Track& track) {
  if (const std::string url = coverUrlFor(track, context_); !url.empty()) {
    context_.covers->expect(url);
  }
}

Status LibraryOperations::download(Track& track) {
  Status downloaded = Download(track, context_);
  if (const std::string url = coverUrlFor(track, context_); !url.empty()) {
    context_.covers->release(url);
  }
  return downloaded;
}

}  // namespace tunevane
