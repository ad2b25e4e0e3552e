// What a run is going to do, decided before it changes anything: from the resolved
// playlists and what their folders hold, the folders to make, the folders to tidy and
// what to delete there, and the tracks to download. Both a run and a preview walk this
// one plan; only the effects they hand it differ.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "library/playlist.h"
#include "library/playlist_ops.h"
#include "library/track.h"
#include "platform/fs.h"

namespace tunevane {

enum class PlaylistOutcome {
  failed,   // not resolved: its folder, if it has one, must not be tidied
  hidden,   // private: no folder
  scanned,  // ready: its folder read, its missing tracks planned
};

// What a ready playlist's folder held when it was resolved. Only planning reads it: the
// plan's steps take what they need, and planSync empties the entries and the files.
struct FolderHoldings {
  bool folderMissing = false;      // nothing is at the folder's path yet
  std::vector<TrackFile> files;    // one per track, in the order of the track list
  // The folder's entries, for the tidying; an error when it could not be listed.
  Result<std::vector<platform::DirEntry>> entries = std::vector<platform::DirEntry>{};
};

// One catalogue row once its service has answered.
struct ResolvedPlaylist {
  Playlist playlist;
  PlaylistOutcome outcome = PlaylistOutcome::failed;
  FolderHoldings holdings;
  // The row's name as the crew wrote it ("Warm Up / Early"): resolving replaces the
  // playlist's Name by the folder-ready service name, but DJ software shows this one.
  std::string catalogueName = {};
};

// A folder to make, with the playlists that resolved to it.
struct FolderStep {
  std::string folder;
  std::vector<std::size_t> playlists;
};

// A folder to tidy: the first of its playlists names it in the log; the files of every one
// of them are kept.
struct TidyStep {
  std::string folder;
  std::size_t playlist = 0;
  const Playlist* first = nullptr;
  std::vector<const Playlist*> others;
  TidyPlan deletions;
  std::optional<Error> listingError;  // the folder could not be listed: nothing to delete
};

// A track, with the playlist (index into SyncPlan::playlists) whose listing brought it.
struct TrackStep {
  std::shared_ptr<Track> track;
  std::size_t playlist = 0;
};

struct SyncPlan {
  // One per usable catalogue row, in catalogue order; never resized once planned, so the
  // steps may point into it.
  std::vector<ResolvedPlaylist> playlists;
  std::size_t skippedRows = 0;  // rows left out for a DJ name that cannot be a folder
  std::vector<FolderStep> folders;
  std::vector<TidyStep> tidying;
  std::vector<TrackStep> downloads;    // each missing path once
  std::vector<TrackStep> repeated;     // missing tracks whose path another track has
  std::vector<TrackStep> uncheckable;  // tracks whose file could not be checked
};

// The plan for `playlists`. Pure: reads nothing but its arguments. A folder shared by
// several ready playlists is made and tidied once, against the tracks of all of them; a
// folder a failed playlist also resolved to is not tidied; a folder missing yet is made
// and holds nothing to tidy. The plan's holdings are emptied (a listing's error stays).
SyncPlan planSync(std::vector<ResolvedPlaylist> playlists, std::size_t skippedRows);

// The folder of `step` could not be made: its playlists fail and none of their tracks is
// downloaded.
void abandonFolder(SyncPlan& plan, const FolderStep& step);


}  // namespace tunevane
