#include "run/download_worker.h"

#include "console/logger.h"
#include "library/run_stop.h"
#include "tools/ytdlp_failure.h"

namespace tunevane {

void downloadTrack(Track& track, PlaylistOperations& operations, DownloadProgress& progress,
                   FailureRecord& failures) {
  Status downloaded = operations.download(track);
  if (!downloaded && (downloaded.error().is(RunStopKind::leftForNextRun) ||
                      tools::isYouTubeRefusal(tools::ytDlpCauseOf(downloaded.error())))) {
    // Named once for the whole run, after the failed tracks.
    failures.leave(track);
    return;
  }
  if (!downloaded) {
    appLogger().error().err(downloaded.error()).msg("Error downloading track");
    failures.add(track, downloaded.error());
  }
  progress.finished(downloaded.has_value());
}

void runDownloadWorker(DownloadQueue& queue, PlaylistOperations& operations,
                       DownloadProgress& progress, FailureRecord& failures) {
  while (std::optional<std::shared_ptr<Track>> track = queue.receive()) {
    if (*track) downloadTrack(**track, operations, progress, failures);
  }
}

}  // namespace tunevane
