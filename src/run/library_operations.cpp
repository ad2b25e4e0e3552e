#include "run/library_operations.h"

#include "library/playlist_ops.h"
#include "library/track_download.h"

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

Status LibraryOperations::download(Track& track) { return Download(track, context_); }

}  // namespace tunevane
