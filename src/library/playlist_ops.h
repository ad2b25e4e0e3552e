// What a run does with a playlist: resolve it, and tidy its folder.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/path.h"
#include "library/folder_name.h"
#include "library/playlist.h"
#include "library/run_context.h"

namespace tunevane {

// Resolves the playlist: type, service name, folder and track list. Success leaves it
// ready (Path set) or Private (no Path, no tracks).
Status Init(Playlist& playlist, const RunContext& context);

// Asks the playlist's service for its name: sets Private, and on success Name (one
// folder-ready path element) and Image. Init carries on whatever it returns.
Status getName(Playlist& playlist, const RunContext& context);

// Appends the service's tracks to Tracks, in the service's order, using the playlist's
// httpClient for the Web API pages. On failure Tracks may hold earlier pages' tracks.
Status getInetTracks(Playlist& playlist, const RunContext& context);

// What tidying a folder deletes, as full paths: junk entries of any kind, then audio files
// that belong to no track.
struct TidyPlan {
  std::vector<std::string> junk;
  std::vector<std::string> extra;
};

// Reads the folder of a ready playlist and names what pruneExtraLocalTracks would delete
// there; changes nothing. A folder that cannot be listed is logged as the tidying logs it
// and gives no extra files.
TidyPlan planTidy(const Playlist& playlist, std::span<const Playlist* const> sameFolder = {});

// Tidies the folder of a ready playlist: junk first, then audio files that belong to no
// track of the playlist nor of `sameFolder`, the other ready playlists that resolve to
// the same folder. Reports its own failures. Never run while a download writes there.
void pruneExtraLocalTracks(Playlist& playlist, std::span<const Playlist* const> sameFolder = {});

// Deletes what unfinished downloads leave in the playlist's folder: entries of any kind
// named "*.m4a", "*.webm" or "*.part" (letter case as written). Links are removed, never
// followed.
void cleanJunkData(const Playlist& playlist);

}  // namespace tunevane
