#include "run/unavailable_operations.h"

namespace tunevane {

Status UnavailablePlaylistOperations::init(Playlist&) {
  return fail("resolving playlists is not available in this build");
}

// Never reached after a failed init; answering "present" keeps anything from being
// queued should that change.
bool UnavailablePlaylistOperations::existsLocally(const Track&) { return true; }

std::string UnavailablePlaylistOperations::path(const Track&) { return {}; }

void UnavailablePlaylistOperations::pruneExtraLocalTracks(Playlist&) {}

Status UnavailablePlaylistOperations::download(Track&) {
  return fail("downloading tracks is not available in this build");
}

}  // namespace tunevane
