// The body of a run: one task per catalogue playlist, then the downloads, then the
// summary of repeated tracks.
#pragma once

#include <cstddef>

#include "catalogue/playlist_db.h"
#include "run/download_progress.h"
#include "run/playlist_operations.h"

namespace tunevane {

inline constexpr int kDownloadWorkers = 10;
inline constexpr std::size_t kDownloadQueueCapacity = 1000;

struct SyncReport {
  std::size_t playlistTasks = 0;  // tasks started
  std::size_t skippedRows = 0;    // rows left out for a DJ name that cannot be a folder
  std::size_t downloads = 0;      // tracks handed to the workers
  std::size_t repeated = 0;       // missing tracks whose path was already queued
};

// Starts one playlist task per catalogue row, all at once; when every task has ended,
// tidies each ready folder once, against the tracks of every playlist in it; then has
// exactly kDownloadWorkers workers download every registered track, showing the progress
// in `title`; then logs the repeated tracks. Returns once every worker has ended.
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                         const ProgressTitle& title = {});

}  // namespace tunevane
