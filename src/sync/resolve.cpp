#include "sync/resolve.h"

#include <string>
#include <thread>

#include "core/countdown_latch.h"
#include "library/playlist_ops.h"
#include "library/reconciliation.h"
#include "log/logger.h"
#include "sync/threads.h"

namespace tunevane {

Status LibrarySource::resolve(Playlist& playlist) { return Init(playlist, context_); }

FolderHoldings LibrarySource::read(const Playlist& playlist) {
  FolderHoldings holdings;
  // One listing serves the checks of the track files and the tidying. A folder not made
  // yet holds none of the tracks; each is looked for all the same, as the log says of
  // every missing file. An entry that cannot be queried is left to the checks and the
  // tidying to meet.
  holdings.entries = platform::listDirectory(playlist.Path);
  if (!holdings.entries && holdings.entries.error().is(ErrorKind::missing)) {
    const Result<platform::EntryKind> status = platform::statPath(playlist.Path);
    holdings.folderMissing = !status && status.error().is(ErrorKind::missing);
  }
  holdings.files = checkTrackFiles(playlist.Tracks, playlist.Path, &holdings.entries);
  return holdings;
}

namespace {

Playlist playlistOf(const PlaylistDB& row) {
  Playlist playlist;
  playlist.ID = row.ID;
  playlist.Name = row.Name;
  playlist.Owner = row.DJ;
  playlist.Image = row.Image.value_or("");
  return playlist;
}

void resolveOne(ResolvedPlaylist& resolved, PlaylistSource& source) {
  Playlist& playlist = resolved.playlist;
  if (Status initialised = source.resolve(playlist); !initialised) {
    appLogger().error().err(initialised.error()).msg("Error initializing playlist");
    resolved.outcome = PlaylistOutcome::failed;
    return;
  }
  Logger& log = appLogger();
  if (log.enabled(Level::debug)) {
    log.debug().str("playlist", playlist.Name)
        .msg("Total tracks: " + std::to_string(playlist.Tracks.size()));
  }
  if (playlist.Private) {
    resolved.outcome = PlaylistOutcome::hidden;
    return;
  }
  resolved.holdings = source.read(playlist);
  resolved.outcome = PlaylistOutcome::scanned;
}

}  // namespace

Resolution resolveCatalogue(const PlaylistsByDJ& catalogue, PlaylistSource& source) {
  Resolution resolution;
  for (const auto& [dj, rows] : catalogue) {
    const bool usable = isUsableDJName(dj);
    for (const auto& row : rows) {
      if (!row) continue;
      if (!usable) {
        // Its folder would lie outside the DJ's place in the library.
        appLogger().error().str("dj", dj).str("playlist", row->Name)
            .str("playlist_id", row->ID)
            .msg("Skipping playlist: DJ name is not a usable folder name");
        ++resolution.skippedRows;
        continue;
      }
      resolution.playlists.push_back({playlistOf(*row), PlaylistOutcome::failed, {}, row->Name});
    }
  }
  // Each task touches only its own entry, and the vector is not resized while they run.
  CountdownLatch tasks;
  std::vector<std::thread> threads;
  for (ResolvedPlaylist& resolved : resolution.playlists) {
    tasks.raise();
    auto task = [&tasks, &resolved, &source] {
      CountdownLatch::Lowering lowering(tasks);
      resolveOne(resolved, source);
    };
    // Without a thread of its own the task still runs, here; it only loses overlap.
    if (!startThread(threads, task)) task();
  }
  tasks.wait();
  joinAll(threads);
  return resolution;
}

}  // namespace tunevane
