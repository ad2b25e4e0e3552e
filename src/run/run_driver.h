// The body of a run: one task per catalogue playlist, then the downloads, then the
// summary of repeated tracks.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

#include "catalogue/playlist_db.h"
#include "library/playlist.h"
#include "run/crates.h"
#include "run/download_progress.h"
#include "run/failed_tracks.h"
#include "run/playlist_operations.h"
#include "run/playlist_task.h"

namespace tunevane {

inline constexpr int kDownloadWorkers = 10;
inline constexpr std::size_t kDownloadQueueCapacity = 1000;

struct SyncReport {
  std::size_t playlistTasks = 0;  // tasks started
  std::size_t skippedRows = 0;    // rows left out for a DJ name that cannot be a folder
  std::size_t downloads = 0;      // tracks handed to the workers
  std::size_t repeated = 0;       // missing tracks whose path was already queued
  std::vector<FailedTrack> failed;  // this run's failed tracks, grouped by playlist
  std::size_t left = 0;  // tracks left for the next run after YouTube refused
  std::vector<CratePlaylist> crates;  // the ready playlists with the tracks now on disk
};

// The part of a run before any download, which reads the library and the services and
// leaves every change to the operations' tidying.
struct SyncPlan {
  // One per started playlist task, in catalogue order; they own every track.
  std::vector<std::unique_ptr<Playlist>> playlists;
  std::deque<PlaylistOutcome> outcomes;  // one per playlist, in the same order
  std::vector<std::shared_ptr<Track>> toDownload;  // each missing path once
  std::vector<std::shared_ptr<Track>> repeated;    // missing tracks whose path was taken
  std::size_t skippedRows = 0;
};

// Starts one playlist task per usable catalogue row, all at once; when every task has
// ended, has `operations` tidy each ready folder once, against the tracks of every
// playlist in it. Tracks whose file cannot be checked go to `failures`.
SyncPlan planSync(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                  FailureRecord& failures);

// The failures in `failures`, named by their playlists in `plan` and grouped by playlist
// (by DJ name, then in catalogue order), tracks by name within one.
std::vector<FailedTrack> nameFailures(const SyncPlan& plan,
                                      std::vector<RecordedFailure> failures);

// planSync; then has exactly kDownloadWorkers workers download every registered track,
// showing the progress in `title`; then logs the repeated tracks. Returns once every
// worker has ended, with the run's failed tracks (logged by the caller).
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                         const ProgressTitle& title = {});

}  // namespace tunevane
