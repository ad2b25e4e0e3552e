// One of the run's download workers.
#pragma once

#include <memory>

#include "core/blocking_queue.h"
#include "library/track.h"
#include "run/download_progress.h"
#include "run/failed_tracks.h"
#include "run/playlist_operations.h"

namespace tunevane {

using DownloadQueue = BlockingQueue<std::shared_ptr<Track>>;

// Downloads one track; a failure is logged and added to `failures`. Counts the outcome in
// `progress`.
void downloadTrack(Track& track, PlaylistOperations& operations, DownloadProgress& progress,
                   FailureRecord& failures);

// Downloads the tracks taken from `queue`, one at a time, until it is closed and empty.
// A failed download is logged and the next track follows.
void runDownloadWorker(DownloadQueue& queue, PlaylistOperations& operations,
                       DownloadProgress& progress, FailureRecord& failures);

}  // namespace tunevane
