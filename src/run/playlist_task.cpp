#include "run/playlist_task.h"

#include <string>

#include "console/logger.h"

namespace tunevane {

void runPlaylistTask(Playlist& playlist, PlaylistOperations& operations, TrackRegistry& registry) {
  if (Status initialised = operations.init(playlist); !initialised) {
    appLogger().error().err(initialised.error()).msg("Error initializing playlist");
    return;
  }
  Logger& log = appLogger();
  if (log.enabled(Level::debug)) {
    log.debug().str("playlist", playlist.Name)
        .msg("Total tracks: " + std::to_string(playlist.Tracks.size()));
  }
  if (playlist.Private) return;

  for (const std::shared_ptr<Track>& track : playlist.Tracks) {
    if (!track || operations.existsLocally(*track)) continue;
    registry.enter(operations.path(*track), track);
  }
  operations.pruneExtraLocalTracks(playlist);
}

}  // namespace tunevane
