#include "run/run_driver.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "console/log_text.h"
#include "console/logger.h"
#include "core/countdown_latch.h"
#include "library/playlist.h"
#include "library/reconciliation.h"
#include "platform/fs.h"
#include "run/download_worker.h"
#include "run/playlist_task.h"
#include "run/track_registry.h"

namespace tunevane {

namespace {

std::unique_ptr<Playlist> newPlaylist(const PlaylistDB& row) {
  auto playlist = std::make_unique<Playlist>();
  playlist->ID = row.ID;
  playlist->Name = row.Name;
  playlist->Owner = row.DJ;
  playlist->Image = row.Image.value_or("");
  return playlist;
}

// Starts `work` on a thread of its own. False when the system refuses one.
bool startThread(std::vector<std::thread>& threads, const std::function<void()>& work) {
  try {
    threads.emplace_back(work);
    return true;
  } catch (const std::system_error& error) {
    appLogger().error().str("reason", error.what()).msg("could not start a thread");
    return false;
  }
}

void joinAll(std::vector<std::thread>& threads) {
  for (std::thread& thread : threads) thread.join();
  threads.clear();
}

// Tidies every ready folder once, each on a task of its own. Playlists that resolve to one
// folder (one DJ, two playlists of the same name) are tidied together, against the union
// of their tracks, so neither loses its files to the other. A folder that a failed
// playlist also resolved to is left as it is: that playlist's tracks are unknown.
void tidyFolders(const std::vector<std::unique_ptr<Playlist>>& playlists,
                 const std::deque<PlaylistOutcome>& outcomes, PlaylistOperations& operations) {
  std::map<std::string, std::vector<Playlist*>> byFolder;
  std::set<std::string> untouchable;
  for (std::size_t i = 0; i < playlists.size(); ++i) {
    Playlist& playlist = *playlists[i];
    if (playlist.Path.empty()) continue;
    const std::string key = platform::pathComparisonKey(playlist.Path);
    if (outcomes[i] == PlaylistOutcome::scanned) byFolder[key].push_back(&playlist);
    if (outcomes[i] == PlaylistOutcome::failed) untouchable.insert(key);
  }
  std::vector<std::thread> tidying;
  for (auto& [key, group] : byFolder) {
    if (untouchable.contains(key)) continue;
    auto tidy = [&operations, &group] {
      const std::vector<const Playlist*> others(group.begin() + 1, group.end());
      operations.pruneExtraLocalTracks(*group.front(), others);
    };
    if (!startThread(tidying, tidy)) tidy();
  }
  joinAll(tidying);
}

}  // namespace

// Download hand-over. The queue holds kDownloadQueueCapacity tracks, yet no download may
// start before the last playlist task and the last tidying have ended, so the
// tasks cannot send into the queue themselves: a run with more missing tracks than the
// queue holds would stall. Instead the tasks only register their missing tracks; once
// the producer latch is at zero the main thread takes the full list, logs its size,
// starts the workers and feeds the queue while they drain it, then closes it. Every
// missing track is queued once, the count covers the whole run, and tidying and
// downloading never overlap.
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                         const ProgressTitle& title) {
  SyncReport report;
  TrackRegistry registry;
  CountdownLatch producers;
  CountdownLatch workers;
  DownloadQueue downloadQueue(kDownloadQueueCapacity);

  // Owned here until the run ends; each is touched only by its own task meanwhile.
  std::vector<std::unique_ptr<Playlist>> playlists;
  // One per playlist, written only by its own task; read after every task has ended.
  std::deque<PlaylistOutcome> outcomes;
  std::vector<std::thread> tasks;
  for (const auto& [dj, rows] : catalogue) {
    const bool usable = isUsableDJName(dj);
    for (const auto& row : rows) {
      if (!row) continue;
      if (!usable) {
        // Its folder would lie outside the DJ's place in the library.
        appLogger().error().str("dj", dj).str("playlist", row->Name)
            .str("playlist_id", row->ID)
            .msg("Skipping playlist: DJ name is not a usable folder name");
        ++report.skippedRows;
        continue;
      }
      playlists.push_back(newPlaylist(*row));
      Playlist* playlist = playlists.back().get();
      PlaylistOutcome* outcome = &outcomes.emplace_back(PlaylistOutcome::failed);
      producers.raise();
      ++report.playlistTasks;
      auto task = [&producers, &operations, &registry, playlist, outcome] {
        CountdownLatch::Lowering lowering(producers);
        *outcome = runPlaylistTask(*playlist, operations, registry);
      };
      // Without a thread of its own the task still runs, here; it only loses overlap.
      if (!startThread(tasks, task)) task();
    }
  }
  producers.wait();
  joinAll(tasks);
  tidyFolders(playlists, outcomes, operations);

  std::vector<std::shared_ptr<Track>> toDownload = registry.takeEntered();
  report.downloads = toDownload.size();
  appLogger().warn().msg("Total tracks to download: " + std::to_string(toDownload.size()));

  DownloadProgress progress(toDownload.size(), title);
  std::vector<std::thread> workerThreads;
  for (int i = 0; i < kDownloadWorkers; ++i) {
    workers.raise();
    auto worker = [&workers, &downloadQueue, &operations, &progress] {
      CountdownLatch::Lowering lowering(workers);
      runDownloadWorker(downloadQueue, operations, progress);
    };
    if (!startThread(workerThreads, worker)) workers.lower();
  }
  if (workerThreads.empty()) {
    // Not one worker could start: download here, one track after the other.
    downloadQueue.close();
    for (const std::shared_ptr<Track>& track : toDownload) downloadTrack(*track, operations, progress);
  } else {
    for (std::shared_ptr<Track>& track : toDownload) downloadQueue.send(std::move(track));
    downloadQueue.close();
  }
  workers.wait();
  joinAll(workerThreads);

  const auto& repeated = registry.repeatedTracks();
  report.repeated = repeated.size();
  appLogger().info().msg("Repeated tracks: " + std::to_string(repeated.size()));
  for (const std::shared_ptr<Track>& track : repeated) appLogger().info().msg(logtext::oneLine(track->Name));
  return report;
}

}  // namespace tunevane
