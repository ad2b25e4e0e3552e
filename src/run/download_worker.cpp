#include "run/download_worker.h"

#include "console/logger.h"

namespace tunevane {

void downloadTrack(Track& track, PlaylistOperations& operations) {
  if (Status downloaded = operations.download(track); !downloaded) {
    appLogger().error().err(downloaded.error()).msg("Error downloading track");
  }
}

void runDownloadWorker(DownloadQueue& queue, PlaylistOperations& operations) {
  while (std::optional<std::shared_ptr<Track>> track = queue.receive()) {
    if (*track) downloadTrack(**track, operations);
  }
}

}  // namespace tunevane
