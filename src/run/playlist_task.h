// The work done for one catalogue playlist before any download starts.
#pragma once

#include "library/playlist.h"
#include "run/failed_tracks.h"
#include "run/playlist_operations.h"
#include "run/track_registry.h"

namespace tunevane {

enum class PlaylistOutcome {
  failed,    // Init failed: the folder, if it has one, must not be tidied
  hidden,    // private: no folder
  scanned,   // ready: missing tracks registered, folder still to be tidied
};

// Initialises the playlist and registers each of its tracks whose file is missing; a
// track whose file cannot be checked goes to `failures`. Reports its own failures in the
// log. The tidying of the folder comes afterwards, once
// every playlist that might share the folder has been resolved.
PlaylistOutcome runPlaylistTask(Playlist& playlist, PlaylistOperations& operations,
                                TrackRegistry& registry, FailureRecord& failures);

}  // namespace tunevane
