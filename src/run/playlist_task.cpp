#include "run/playlist_task.h"

#include <string>
#include <vector>

#include "console/logger.h"

namespace tunevane {

PlaylistOutcome runPlaylistTask(Playlist& playlist, PlaylistOperations& operations,
                                TrackRegistry& registry, FailureRecord& failures) {
  if (Status initialised = operations.init(playlist); !initialised) {
    appLogger().error().err(initialised.error()).msg("Error initializing playlist");
    return PlaylistOutcome::failed;
  }
  Logger& log = appLogger();
  if (log.enabled(Level::debug)) {
    log.debug().str("playlist", playlist.Name)
        .msg("Total tracks: " + std::to_string(playlist.Tracks.size()));
  }
  if (playlist.Private) return PlaylistOutcome::hidden;

  const std::vector<TrackFile> files = operations.checkFiles(playlist);
  for (std::size_t i = 0; i < playlist.Tracks.size() && i < files.size(); ++i) {
    const std::shared_ptr<Track>& track = playlist.Tracks[i];
    if (!track) continue;
    const TrackFile file = files[i];
    if (file == TrackFile::uncheckable) failures.add(*track, TrackFailure::uncheckable);
    if (file != TrackFile::missing) continue;
    registry.enter(operations.path(*track), track);
  }
  return PlaylistOutcome::scanned;
}

}  // namespace tunevane
