// The files a run leaves for DJ software: "<folder>.m3u8" in each playlist folder, the
// folder's tracks in the service's order, and "rekordbox.xml" at the library's root with
// every track once and a playlist tree of DJs and their playlists.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "library/crate_text.h"
#include "library/track.h"
#include "sync/failed_tracks.h"

namespace tunevane {

struct SyncPlan;

// A playlist of the run with the tracks whose file is in its folder after the run.
struct CratePlaylist {
  std::string dj;
  std::string name;  // as the catalogue names it
  std::string folder;
  // False when a playlist that failed also resolved to this folder: its tracks are
  // unknown, so the folder's list is left as it is.
  bool listable = true;
  // False for a playlist that failed to resolve or was answered as private: its tracks
  // are unknown, so the collection keeps the entries it last held for it, as its folder
  // keeps its list.
  bool resolved = true;
  // In the service's order; shared with the run's playlist, and kept after it (a track
  // becomes a CrateTrack only while its text is written, one list at a time).
  std::vector<std::shared_ptr<const Track>> tracks;
};


// The playlists of `plan`, those that did not resolve without tracks, by DJ
// name, then in catalogue order, each with the tracks that did not fail (`failures`: tracks whose file could not be checked or whose download
// failed; `left`: tracks a refusal of the video service left for the next run; every
// other missing track counts as downloaded).
std::vector<CratePlaylist> cratePlaylists(const SyncPlan& plan,
                                          std::span<const RecordedFailure> failures,
                                          std::span<const Track* const> left = {});

// Hands `use` the path and text of each list, once for the playlists that share a folder
// (their tracks one after the other, in the order given), then of the collection under
// `baseDir`; one text at a time, so that a large library's texts are never all held.
// Folders for which `kept` answers false (removed by the prune) get no list and leave the
// collection. A playlist that did not resolve keeps its place in the collection with the
// entries the collection on disk holds for it. A file under a list's or the collection's
// name that this program did not write is the DJ's: it is kept, and this program's goes
// beside it under kOwnCrateSuffix (one warning each). Nothing when no playlist is ready:
// the collection of a run that resolved nothing would throw away the last good one.
// What a list's or the collection's name gets when a file of the DJ's holds the name:
// "Warm (Tunevane).m3u8", "rekordbox (Tunevane).xml".
inline constexpr std::string_view kOwnCrateSuffix = " (Tunevane)";

void forEachCrateFile(std::span<const CratePlaylist> playlists, const std::string& baseDir,
                      const std::function<bool(const std::string& folder)>& kept,
                      const std::function<void(const std::string& path, const std::string& text)>& use);

// Brings one file up to date with `text`; a file that cannot be written is one warning.
void writeCrateFile(const std::string& path, const std::string& text);

}  // namespace tunevane
