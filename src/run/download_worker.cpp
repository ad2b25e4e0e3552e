#include "run/download_worker.h"

#include "console/logger.h"

namespace tunevane {

void downloadTrack(Track& track, PlaylistOperations& operations, DownloadProgress& progress) {
  Status downloaded = operations.download(track);
  if (!downloaded) appLogger().error().err(downloaded.error()).msg("Error downloading track");
  progress.finished(downloaded.has_value());
}

void runDownloadWorker(DownloadQueue& queue, PlaylistOperations& operations,
                       DownloadProgress& progress) {
  while (std::optional<std::shared_ptr<Track>> track = queue.receive()) {
    if (*track) downloadTrack(**track, operations, progress);
  }
}

}  // namespace tunevane
