#include "run/preview.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "console/logger.h"
#include "library/reconciliation.h"
#include "platform/fs.h"
#include "run/crates.h"
#include "run/run_driver.h"

namespace tunevane {

namespace {

bool isThere(const std::string& path) { return platform::statPath(path).has_value(); }


}  // namespace

PreviewOperations::PreviewOperations(const RunContext& context) : context_(context) {
  // The folder a run would make stays missing: its tracks are all to download.
  context_.createFolder = [](const std::string&) -> Status { return {}; };
}

Status PreviewOperations::init(Playlist& playlist) { return Init(playlist, context_); }

TrackFile PreviewOperations::checkFile(const Track& track) { return track.CheckFile(); }

std::vector<TrackFile> PreviewOperations::checkFiles(const Playlist& playlist) {
  return checkTrackFiles(playlist.Tracks, playlist.Path);
}

std::string PreviewOperations::path(const Track& track) { return track.Path(); }

void PreviewOperations::pruneExtraLocalTracks(Playlist& playlist,
                                              std::span<const Playlist* const> sameFolder) {
  if (!isThere(playlist.Path)) return;
  TidyPlan plan = planTidy(playlist, sameFolder);
  std::lock_guard lock(mutex_);
  tidyPlans_[platform::pathComparisonKey(playlist.Path)] = std::move(plan);
}

Status PreviewOperations::download(Track&) { return fail("a preview downloads nothing"); }

void previewSync(const PlaylistsByDJ& catalogue, const RunContext& context) {
  PreviewOperations operations(context);
  FailureRecord failures;
  const SyncPlan plan = planSync(catalogue, operations, failures);

  std::unordered_map<const Track*, std::size_t> missing;
  for (const std::shared_ptr<Track>& track : plan.toDownload) missing.emplace(track.get(), 0);

  // Playlists that share a folder show its deletions once, under the first of them.
  std::map<std::string, TidyPlan> tidyPlans = operations.tidyPlans();
  std::size_t filesToDelete = 0;
  // By DJ name, and in catalogue order within one DJ.
  std::vector<std::size_t> order(plan.playlists.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&plan](std::size_t a, std::size_t b) {
    return plan.playlists[a]->Owner < plan.playlists[b]->Owner;
  });
  for (const std::size_t i : order) {
    if (plan.outcomes[i] != PlaylistOutcome::scanned) continue;
    const Playlist& playlist = *plan.playlists[i];
    std::int64_t toDownload = 0;
    for (const std::shared_ptr<Track>& track : playlist.Tracks) {
      toDownload += track && missing.contains(track.get()) ? 1 : 0;
    }
    std::vector<std::string> deletions;
    if (auto found = tidyPlans.find(platform::pathComparisonKey(playlist.Path));
        found != tidyPlans.end()) {
      deletions = std::move(found->second.junk);
      deletions.insert(deletions.end(), found->second.extra.begin(), found->second.extra.end());
      tidyPlans.erase(found);
    }
    appLogger().info().str("dj", playlist.Owner).str("playlist", playlist.Name)
        .integer("to_download", toDownload)
        .integer("to_delete", static_cast<std::int64_t>(deletions.size()))
        .msg("Preview of playlist");
    for (const std::string& file : deletions) {
      appLogger().info().str("file", file).msg("Preview: tidying would delete");
    }
    filesToDelete += deletions.size();
  }

  // A library folder that does not exist yet holds nothing to remove.
  std::vector<OrphanFolder> orphans;
  if (isThere(context.playlistsBaseDir)) {
    orphans = findOrphanPlaylists(catalogue, context.playlistsBaseDir);
  }
  std::unordered_set<std::string> removed;
  for (const OrphanFolder& orphan : orphans) {
    appLogger().info().str("dir", orphan.path).str("dj", orphan.dj)
        .str("playlist", orphan.name).msg("Preview: the prune would remove");
    removed.insert(platform::pathComparisonKey(orphan.path));
  }

  // The lists as a run would leave them, every download taken as done.
  const std::vector<CratePlaylist> crates = cratePlaylists(plan, failures.take());
  previewCrateFiles(crates, context.playlistsBaseDir, [&removed](const std::string& folder) {
    return removed.empty() || !removed.contains(platform::pathComparisonKey(folder));
  });

  // One fixed form whatever the counts, so that scripts can read it.
  appLogger().info().msg("Preview: " + std::to_string(plan.toDownload.size()) +
                         " tracks to download, " + std::to_string(filesToDelete) +
                         " files to delete, " + std::to_string(orphans.size()) +
                         " folders to remove; nothing was changed.");
}

}  // namespace tunevane
