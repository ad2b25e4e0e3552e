// The body of a run: resolve every catalogue playlist, plan, make the folders, tidy them,
// download, then the summary of repeated tracks.
#pragma once

#include <cstddef>
#include <vector>

#include "library/run_stop.h"
#include "services/catalogue/playlist_db.h"
#include "sync/apply.h"
#include "sync/crates.h"
#include "sync/download_progress.h"
#include "sync/effects.h"
#include "sync/failed_tracks.h"
#include "sync/resolve.h"
#include "sync/sync_plan.h"

namespace tunevane {

struct SyncReport {
  std::size_t playlistTasks = 0;  // tasks started
  std::size_t skippedRows = 0;    // rows left out for a DJ name that cannot be a folder
  std::size_t downloads = 0;      // tracks handed to the workers
  std::size_t repeated = 0;       // missing tracks whose path was already queued
  std::vector<FailedTrack> failed;  // this run's failed tracks, grouped by playlist
  std::size_t left = 0;  // tracks left for the next run after YouTube refused
  std::vector<CratePlaylist> crates;  // the ready playlists with the tracks now on disk
  SyncPlan plan;  // what the run set out to do
};

// Resolves every usable row of `catalogue` through `source`, all at once, and plans the run.
SyncPlan resolveAndPlan(const PlaylistsByDJ& catalogue, PlaylistSource& source);

// The failures in `failures`, named by the playlists of `plan` whose steps they came
// from, and grouped by playlist (by DJ name, then in catalogue order), tracks by name
// within one.
std::vector<FailedTrack> nameFailures(const SyncPlan& plan,
                                      std::vector<RecordedFailure> failures);

// resolveAndPlan; then, through `effects`, makes the folders and tidies every one, logs
// how many tracks are to download, downloads them (showing the progress in `title`,
// honouring `stop`), and logs the repeated tracks. Returns once every download has ended,
// with the run's failed tracks (logged by the caller).
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistSource& source,
                         Effects& effects, RunStop* stop = nullptr,
                         const ProgressTitle& title = {});

}  // namespace tunevane
