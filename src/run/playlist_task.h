// The work done for one catalogue playlist before any download starts.
#pragma once

#include "library/playlist.h"
#include "run/playlist_operations.h"
#include "run/track_registry.h"

namespace tunevane {

// Initialises the playlist, registers each of its tracks whose file is missing, then
// tidies its folder. A failed or private playlist is neither scanned nor tidied. Reports
// its own failures in the log.
void runPlaylistTask(Playlist& playlist, PlaylistOperations& operations, TrackRegistry& registry);

}  // namespace tunevane
