// The files a run leaves for DJ software: "<folder>.m3u8" in each playlist folder, the
// folder's tracks in the service's order, and "rekordbox.xml" at the library's root with
// every track once and a playlist tree of DJs and their playlists.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "library/crate_text.h"
#include "library/track.h"
#include "sync/failed_tracks.h"

namespace tunevane {

struct SyncPlan;

// A ready playlist of the run with the tracks whose file is in its folder after the run.
struct CratePlaylist {
  std::string dj;
  std::string name;
  std::string folder;
  // False when a playlist that failed also resolved to this folder: its tracks are
  // unknown, so the folder's list is left as it is.
  bool listable = true;
  // In the service's order; shared with the run's playlist, and kept after it (a track
  // becomes a CrateTrack only while its text is written, one list at a time).
  std::vector<std::shared_ptr<const Track>> tracks;
};


// The ready playlists of `plan` by DJ name, then in catalogue order, each with the tracks
// that did not fail (`failures`: tracks whose file could not be checked or whose download
// failed; `left`: tracks a refusal of the video service left for the next run; every
// other missing track counts as downloaded).
std::vector<CratePlaylist> cratePlaylists(const SyncPlan& plan,
                                          std::span<const RecordedFailure> failures,
                                          std::span<const Track* const> left = {});

// Hands `use` the path and text of each list, once for the playlists that share a folder
// (their tracks one after the other, in the order given), then of the collection under
// `baseDir`; one text at a time, so that a large library's texts are never all held.
// Folders for which `kept` answers false (removed by the prune) get no list and leave the
// collection. Nothing when no playlist is ready: the collection of a run that resolved
// nothing would throw away the last good one.
void forEachCrateFile(std::span<const CratePlaylist> playlists, const std::string& baseDir,
                      const std::function<bool(const std::string& folder)>& kept,
                      const std::function<void(const std::string& path, const std::string& text)>& use);

// Brings one file up to date with `text`; a file that cannot be written is one warning.
void writeCrateFile(const std::string& path, const std::string& text);

}  // namespace tunevane
