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
#include "platform/fs.h"

namespace tunevane {

// Resolves the playlist: type, service name, folder and track list. Success leaves it
// ready (Path set) or Private (no Path, no tracks). Reads only: the folder is made, where
// it is missing, by the run's plan.
Status Init(Playlist& playlist, const RunContext& context);

// Asks the playlist's service for its name: sets Private, and on success Name (one
// folder-ready path element) and Image. Init carries on whatever it returns. `http` is
// the client for the Web API; none: a new one.
Status getName(Playlist& playlist, const RunContext& context,
               net::HttpTransport* http = nullptr);

// Appends the service's tracks to Tracks, in the service's order, through `http` for the
// Web API pages (none: one new client for them all). On failure Tracks may hold earlier
// pages' tracks.
Status getInetTracks(Playlist& playlist, const RunContext& context,
                     net::HttpTransport* http = nullptr);

// What tidying a folder deletes, as full paths: junk entries of any kind, then audio files
// that belong to no track.
struct TidyPlan {
  std::vector<std::string> junk;
  std::vector<std::string> extra;
};

// What tidying the folder of a ready playlist deletes, from the folder's `entries`: junk
// of any kind, then audio files that belong to no track of the playlist nor of
// `sameFolder`. Pure.
TidyPlan planTidy(const Playlist& playlist, const std::vector<platform::DirEntry>& entries,
                  std::span<const Playlist* const> sameFolder = {});

// Logs that the folder of a ready playlist could not be listed for its tidying.
void logUntidyableFolder(const Playlist& playlist, const Error& error);

// Deletes what `plan` names in the playlist's folder, logging each extra file removed or
// kept by a failure, then how many were removed.
void applyTidy(const Playlist& playlist, const TidyPlan& plan);

// Lists and tidies the folder of a ready playlist: junk first, then audio files that belong to no
// track of the playlist nor of `sameFolder`, the other ready playlists that resolve to
// the same folder. Reports its own failures. Never run while a download writes there.
void pruneExtraLocalTracks(Playlist& playlist, std::span<const Playlist* const> sameFolder = {});


}  // namespace tunevane
