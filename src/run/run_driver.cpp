#include "run/run_driver.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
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

// Threads that tidy folders besides the one that waits for them.
constexpr std::size_t kTidyingThreads = 7;

// Tidies every ready folder once. Playlists that resolve to one folder (one DJ, two
// playlists of the same name) are tidied together, against the union of their tracks, so
// neither loses its files to the other. A folder that a failed playlist also resolved to
// is left as it is: that playlist's tracks are unknown. A few threads take the folders in
// turn: a tidying is a listing and a few deletions, so a thread per folder would cost
// more to start than the folders take to tidy.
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
  std::vector<const std::vector<Playlist*>*> groups;
  for (const auto& [key, group] : byFolder) {
    if (!untouchable.contains(key)) groups.push_back(&group);
  }
  std::atomic<std::size_t> next{0};
  const auto tidyInTurn = [&operations, &groups, &next] {
    for (std::size_t at; (at = next++) < groups.size();) {
      const std::vector<Playlist*>& group = *groups[at];
      const std::vector<const Playlist*> others(group.begin() + 1, group.end());
      operations.pruneExtraLocalTracks(*group.front(), others);
    }
  };
  std::vector<std::thread> tidying;
  for (std::size_t lane = 0; lane < std::min(groups.size(), kTidyingThreads); ++lane) {
    if (!startThread(tidying, tidyInTurn)) break;
  }
  // Whatever no thread could be started for is tidied here.
  tidyInTurn();
  joinAll(tidying);
}

}  // namespace

SyncPlan planSync(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                  FailureRecord& failures) {
  SyncPlan plan;
  TrackRegistry registry;
  CountdownLatch producers;
  // Each playlist and outcome is touched only by its own task until every task has ended.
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
        ++plan.skippedRows;
        continue;
      }
      plan.playlists.push_back(newPlaylist(*row));
      Playlist* playlist = plan.playlists.back().get();
      PlaylistOutcome* outcome = &plan.outcomes.emplace_back(PlaylistOutcome::failed);
      producers.raise();
      auto task = [&producers, &operations, &registry, &failures, playlist, outcome] {
        CountdownLatch::Lowering lowering(producers);
        *outcome = runPlaylistTask(*playlist, operations, registry, failures);
      };
      // Without a thread of its own the task still runs, here; it only loses overlap.
      if (!startThread(tasks, task)) task();
    }
  }
  producers.wait();
  joinAll(tasks);
  tidyFolders(plan.playlists, plan.outcomes, operations);
  plan.toDownload = registry.takeEntered();
  plan.repeated = registry.repeatedTracks();
  return plan;
}

std::vector<FailedTrack> nameFailures(const SyncPlan& plan,
                                      std::vector<RecordedFailure> failures) {
  if (failures.empty()) return {};
  std::unordered_map<const Track*, std::size_t> owner;
  for (std::size_t i = 0; i < plan.playlists.size(); ++i) {
    for (const std::shared_ptr<Track>& track : plan.playlists[i]->Tracks) owner.emplace(track.get(), i);
  }
  auto position = [&owner](const Track* track) {
    auto found = owner.find(track);
    return found == owner.end() ? std::size_t(-1) : found->second;
  };
  // By DJ name, then catalogue order, then track name: the same order every run.
  auto dj = [&plan](std::size_t at) -> std::string_view {
    return at < plan.playlists.size() ? std::string_view(plan.playlists[at]->Owner) : "";
  };
  std::stable_sort(failures.begin(), failures.end(), [&](const auto& a, const auto& b) {
    const std::size_t left = position(a.track), right = position(b.track);
    if (dj(left) != dj(right)) return dj(left) < dj(right);
    return left != right ? left < right : a.track->Name < b.track->Name;
  });
  std::vector<FailedTrack> named;
  named.reserve(failures.size());
  for (RecordedFailure& failure : failures) {
    const std::size_t at = position(failure.track);
    FailedTrack entry{.dj = {}, .playlist = {}, .track = failure.track->Name,
                      .failure = failure.failure, .reason = std::move(failure.reason),
                      .cause = failure.cause, .error = std::move(failure.error)};
    if (at < plan.playlists.size()) {
      entry.dj = plan.playlists[at]->Owner;
      entry.playlist = plan.playlists[at]->Name;
    }
    named.push_back(std::move(entry));
  }
  return named;
}

// Download hand-over. The queue holds kDownloadQueueCapacity tracks, yet no download may
// start before the last playlist task and the last tidying have ended, so the
// tasks cannot send into the queue themselves: a run with more missing tracks than the
// queue holds would stall. Instead the tasks only register their missing tracks; once
// planSync is done the main thread takes the full list, logs its size, starts the
// workers and feeds the queue while they drain it, then closes it. Every missing track is
// queued once, the count covers the whole run, and tidying and downloading never overlap.
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistOperations& operations,
                         const ProgressTitle& title) {
  FailureRecord failures;
  SyncPlan plan = planSync(catalogue, operations, failures);
  SyncReport report;
  report.playlistTasks = plan.playlists.size();
  report.skippedRows = plan.skippedRows;

  CountdownLatch workers;
  DownloadQueue downloadQueue(kDownloadQueueCapacity);
  std::vector<std::shared_ptr<Track>> toDownload = std::move(plan.toDownload);
  report.downloads = toDownload.size();
  appLogger().warn().msg("Total tracks to download: " + std::to_string(toDownload.size()));

  // Every track is announced before the first download: the covers an album's tracks
  // share are then kept exactly as long as one of them is still to come.
  for (const std::shared_ptr<Track>& track : toDownload) operations.willDownload(*track);
  DownloadProgress progress(toDownload.size(), title);
  std::vector<std::thread> workerThreads;
  for (int i = 0; i < kDownloadWorkers; ++i) {
    workers.raise();
    auto worker = [&workers, &downloadQueue, &operations, &progress, &failures] {
      CountdownLatch::Lowering lowering(workers);
      runDownloadWorker(downloadQueue, operations, progress, failures);
    };
    if (!startThread(workerThreads, worker)) workers.lower();
  }
  if (workerThreads.empty()) {
    // Not one worker could start: download here, one track after the other.
    downloadQueue.close();
    for (const std::shared_ptr<Track>& track : toDownload) {
      downloadTrack(*track, operations, progress, failures);
    }
  } else {
    for (std::shared_ptr<Track>& track : toDownload) downloadQueue.send(std::move(track));
    downloadQueue.close();
  }
  workers.wait();
  joinAll(workerThreads);

  report.repeated = plan.repeated.size();
  appLogger().info().msg("Repeated tracks: " + std::to_string(plan.repeated.size()));
  for (const std::shared_ptr<Track>& track : plan.repeated) appLogger().info().msg(logtext::oneLine(track->Name));
  std::vector<RecordedFailure> failed = failures.take();
  std::vector<const Track*> left = failures.takeLeft();
  report.left = left.size();
  report.crates = cratePlaylists(plan, failed, left);
  report.failed = nameFailures(plan, std::move(failed));
  return report;
}

}  // namespace tunevane
