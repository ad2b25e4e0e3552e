#include "run/playlist_task.h"

#include <string>

#include "console/logger.h"

namespace tunevane {

PlaylistOutcome runPlaylistTask(Playlist& playlist, PlaylistOperations& operations,
                                TrackRegistry& registry) {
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

  for (const std::shared_ptr<Track>& track : playlist.Tracks) {
    if (!track || operations.existsLocally(*track)) continue;
    registry.enter(operations.path(*track), track);
  }
  return PlaylistOutcome::scanned;
}

}  // namespace tunevane
