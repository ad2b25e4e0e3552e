#include "sync/apply.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/blocking_queue.h"
#include "core/countdown_latch.h"
#include "core/path.h"
#include "library/playlist_ops.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "services/youtube/ytdlp_failure.h"
#include "sync/threads.h"

namespace tunevane {

namespace {

// Threads that tidy folders besides the one that waits for them: a tidying is a few
// deletions, so a thread per folder would cost more to start than the folders take.
constexpr std::size_t kTidyingThreads = 7;

using DownloadQueue = BlockingQueue<const TrackStep*>;

// The downloads answered so since the last one that ended otherwise, in the order they
// ended. Their tracks wait until the row is known: left for the next run once it is long
// enough to be a blocked session, failed once a download ends otherwise or the run ends.
class UnavailableRow {
 public:
  void add(Track& track, Error error, RunStop& stop, FailureRecord& failures) {
    std::lock_guard lock(mutex_);
    if (stop.stopped()) {
      failures.leave(track);
      return;
    }
    videos_.insert(track.URL.empty() ? track.Path() : track.URL);
    held_.push_back({&track, std::move(error)});
    if (videos_.size() < kBlockedSessionRow) return;
    const Error* cause = tools::ytDlpCauseIn(held_.back().error);
    stop.stop(tools::YtDlpCause::blockedSession,
              cause != nullptr ? cause->message() : held_.back().error.message());
    for (const Held& held : held_) failures.leave(*held.track);
    held_.clear();
    videos_.clear();
  }

  // A download ended otherwise (or none is left): the row is broken, and its tracks failed.
  void breakOff(FailureRecord& failures) {
    std::vector<Held> ended;
    {
      std::lock_guard lock(mutex_);
      if (held_.empty()) return;
      ended.swap(held_);
      videos_.clear();
    }
    for (const Held& held : ended) {
      appLogger().error().err(held.error).msg("Error downloading track");
      failures.add(*held.track, held.error);
    }
  }

 private:
  struct Held {
    Track* track;
    Error error;
  };
  std::mutex mutex_;
  std::vector<Held> held_;
  std::set<std::string> videos_;
};

void downloadOne(Track& track, Effects& effects, DownloadProgress& progress,
                 FailureRecord& failures, RunStop* stop, UnavailableRow& row) {
  // After YouTube's first refusal no download starts: the track waits for the next run.
  if (stop && stop->stopped()) {
    failures.leave(track);
    return;
  }
  Status downloaded = effects.download(track);
  if (!downloaded && (downloaded.error().is(RunStopKind::leftForNextRun) ||
                      tools::isYouTubeRefusal(tools::ytDlpCauseOf(downloaded.error())))) {
    // Named once for the whole run, after the failed tracks.
    failures.leave(track);
    return;
  }
  if (!downloaded && stop) {
    const Error* cause = tools::ytDlpCauseIn(downloaded.error());
    if (cause != nullptr && tools::isBlockedSessionAnswer(cause->message())) {
      row.add(track, std::move(downloaded.error()), *stop, failures);
      progress.finished(false);
      return;
    }
  }
  row.breakOff(failures);
  if (!downloaded) {
    appLogger().error().err(downloaded.error()).msg("Error downloading track");
    failures.add(track, downloaded.error());
  }
  progress.finished(downloaded.has_value());
}

}  // namespace

void makeFolders(SyncPlan& plan, Effects& effects) {
  // Abandoning a folder changes the plan's playlists and tracks, never its folders.
  for (const FolderStep& step : plan.folders) {
    Status made = effects.makeFolder(step.folder);
    if (made) continue;
    // Each playlist of the folder fails as it would have failed alone.
    for (std::size_t n = 0; n < step.playlists.size(); ++n) {
      appLogger().error().err(made.error())
          .msg(std::string("error creating playlist directory ").append(logtext::oneLine(step.folder)));
      appLogger().error().err(made.error()).msg("Error initializing playlist");
    }
    abandonFolder(plan, step);
  }
}

void tidyFolders(const SyncPlan& plan, Effects& effects) {
  std::atomic<std::size_t> next{0};
  const auto tidyInTurn = [&plan, &effects, &next] {
    for (std::size_t at; (at = next++) < plan.tidying.size();) {
      const TidyStep& step = plan.tidying[at];
      if (step.listingError) {
        logUntidyableFolder(*step.first, *step.listingError);
      } else {
        effects.tidyFolder(step);
      }
    }
  };
  std::vector<std::thread> lanes;
  for (std::size_t lane = 0; lane < std::min(plan.tidying.size(), kTidyingThreads); ++lane) {
    if (!startThread(lanes, tidyInTurn)) break;
  }
  // Whatever no thread could be started for is tidied here.
  tidyInTurn();
  joinAll(lanes);
}

void recordUncheckable(const SyncPlan& plan, FailureRecord& failures) {
  for (const TrackStep& step : plan.uncheckable) failures.add(*step.track, TrackFailure::uncheckable);
}

// The queue holds kDownloadQueueCapacity steps while the lanes drain it; the main thread
// feeds it the whole plan and then closes it.
void downloadTracks(const SyncPlan& plan, Effects& effects, FailureRecord& failures,
                    RunStop* stop, const ProgressTitle& title) {
  // Every track is announced before the first download: the covers an album's tracks
  // share are then kept exactly as long as one of them is still to come.
  for (const TrackStep& step : plan.downloads) effects.willDownload(*step.track);
  DownloadProgress progress(plan.downloads.size(), title);
  UnavailableRow unavailable;
  DownloadQueue queue(kDownloadQueueCapacity);
  CountdownLatch workers;
  std::vector<std::thread> lanes;
  for (int i = 0; i < kDownloadWorkers; ++i) {
    workers.raise();
    auto lane = [&] {
      CountdownLatch::Lowering lowering(workers);
      while (std::optional<const TrackStep*> step = queue.receive()) {
        downloadOne(*(*step)->track, effects, progress, failures, stop, unavailable);
      }
    };
    if (!startThread(lanes, lane)) workers.lower();
  }
  if (lanes.empty()) {
    // Not one lane could start: download here, one track after the other.
    queue.close();
    for (const TrackStep& step : plan.downloads) {
      downloadOne(*step.track, effects, progress, failures, stop, unavailable);
    }
  } else {
    for (const TrackStep& step : plan.downloads) queue.send(&step);
    queue.close();
  }
  workers.wait();
  joinAll(lanes);
  // A row too short to be a blocked session: its videos are unavailable.
  unavailable.breakOff(failures);
}

std::vector<PruneStep> planLibraryPrune(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                                        const SyncPlan& plan) {
  LibraryListing listing = readLibrary(catalogue, baseDir);
  for (const FolderStep& step : plan.folders) {
    const Playlist& playlist = plan.playlists[step.playlists.front()].playlist;
    if (plan.playlists[step.playlists.front()].outcome != PlaylistOutcome::scanned) continue;
    addPlannedFolder(listing, playlist.Owner, storedElementName(playlist.Name));
  }
  return planPrune(catalogue, baseDir, listing);
}

void applyPrune(std::span<const PruneStep> steps, Effects& effects) {
  for (const PruneStep& step : steps) {
    if (step.kind == PruneStep::Kind::remove) {
      effects.removeFolder(step.folder);
    } else {
      logPruneStep(step);
    }
  }
}

}  // namespace tunevane
