// What a run does with a playlist: resolve it, and tidy its folder.
#pragma once

#include <set>
#include <string>

#include "core/error.h"
#include "library/playlist.h"
#include "library/run_context.h"

namespace tunevane {

// Resolves the playlist: type, service name, folder and track list. Success leaves it
// ready (Path set) or Private (no Path, no tracks).
Status Init(Playlist& playlist, const RunContext& context);

// Tidies the folder of a ready playlist: junk first, then audio files that belong to no
// track of the playlist. Reports its own failures.
void pruneExtraLocalTracks(Playlist& playlist);

}  // namespace tunevane
