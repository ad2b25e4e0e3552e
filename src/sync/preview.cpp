/*
 * Runs a sync's phases against effects that only record, then logs what they recorded. Planning,
 * folders, tidying and downloads come first, then the prune, then the lists, since each later
 * phase depends on the earlier ones: the prune reads the plan, and the lists leave out pruned
 * folders. All phases append to one RecordingEffects, so a step's position tells which phase it
 * came from.
 */
#include "sync/preview.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "log/logger.h"
#include "platform/fs.h"
#include "sync/apply.h"
#include "sync/crates.h"
#include "sync/run_driver.h"

namespace tunevane {

namespace {

// Per playlist, by DJ name and in catalogue order within one: how many of its tracks
// would be downloaded and which files of its folder deleted. Playlists that share a folder
// show its deletions once, under the first of them.
std::size_t reportPlaylists(const SyncPlan& plan, const std::vector<RecordedStep>& steps) {
  // Matched by address: a track object held by two playlists counts in the line of each, so these
  // lines can add up to more than the closing total.
  std::unordered_set<const Track*> downloaded;
  std::map<std::string, std::vector<std::string>> deletions;
  for (const RecordedStep& step : steps) {
    if (step.kind == RecordedStep::Kind::download) downloaded.insert(step.track);
    if (step.kind == RecordedStep::Kind::deleteFile) {
      // Keyed by the comparison form of the path, the same form used for the lookup below, so that
      // two spellings of a folder meet in one entry.
      deletions[platform::pathComparisonKey(step.folder)].push_back(step.path);
    }
  }
  std::vector<std::size_t> order(plan.playlists.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Sorts positions because the plan is const; stability keeps catalogue order within a DJ. Owners
  // B, A, B give the order 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [&plan](std::size_t a, std::size_t b) {
    return plan.playlists[a].playlist.Owner < plan.playlists[b].playlist.Owner;
  });
  std::size_t filesToDelete = 0;
  for (const std::size_t i : order) {
    // Only a scanned playlist gets a line or adds to the total.
    if (plan.playlists[i].outcome != PlaylistOutcome::scanned) continue;
    const Playlist& playlist = plan.playlists[i].playlist;
    std::int64_t toDownload = 0;
    for (const std::shared_ptr<Track>& track : playlist.Tracks) {
      // A null track counts as nothing to download.
      toDownload += track && downloaded.contains(track.get()) ? 1 : 0;
    }
    std::vector<std::string> files;
    if (auto found = deletions.find(platform::pathComparisonKey(playlist.Path));
        found != deletions.end()) {
      files = std::move(found->second);
      // Erased once reported, so a later playlist with the same folder shows 0 deletions and the
      // total counts each file once.
      deletions.erase(found);
    }
    appLogger().info().str("dj", playlist.Owner).str("playlist", playlist.Name)
        .integer("to_download", toDownload)
        .integer("to_delete", static_cast<std::int64_t>(files.size()))
        .msg("Preview of playlist");
    for (const std::string& file : files) {
      appLogger().info().str("file", file).msg("Preview: tidying would delete");
    }
    filesToDelete += files.size();
  }
  return filesToDelete;
}

}  // namespace

std::vector<RecordedStep> previewSync(const PlaylistsByDJ& catalogue, PlaylistSource& source,
                                      const std::string& baseDir) {
  RecordingEffects effects;
  SyncPlan plan = resolveAndPlan(catalogue, source);
  makeFolders(plan, effects);
  tidyFolders(plan, effects);
  FailureRecord failures;
  recordUncheckable(plan, failures);
  downloadTracks(plan, effects, failures, nullptr);
  // A copy taken before the prune records anything; its size marks where the prune's steps begin.
  const std::vector<RecordedStep> applied = effects.steps();
  const std::size_t filesToDelete = reportPlaylists(plan, applied);
  const std::size_t tracksToDownload = static_cast<std::size_t>(std::count_if(
      applied.begin(), applied.end(),
      [](const RecordedStep& step) { return step.kind == RecordedStep::Kind::download; }));

  // A library folder that does not exist yet holds nothing to remove.
  std::vector<PruneStep> prune;
  if (platform::statPath(baseDir)) prune = planLibraryPrune(catalogue, baseDir, plan);
  applyPrune(prune, effects);
  std::unordered_set<std::string> removed;
  std::size_t before = applied.size();
  const std::vector<RecordedStep> pruned = effects.steps();
  // Steps are only ever appended, so those from `before` on are the prune's. With 12 steps before
  // and 15 after, positions 12 to 14 are the 3 folders to remove.
  for (std::size_t at = before; at < pruned.size(); ++at) {
    const OrphanFolder& orphan = pruned[at].orphan;
    appLogger().info().str("dir", orphan.path).str("dj", orphan.dj)
        .str("playlist", orphan.name).msg("Preview: the prune would remove");
    // The preview deletes nothing, so the lists below learn only from this set which folders would
    // be gone.
    removed.insert(platform::pathComparisonKey(orphan.path));
  }
  const std::size_t foldersToRemove = pruned.size() - before;

  // The lists as a run would leave them, every download taken as done.
  before = pruned.size();
  // The two takes empty different lists, so the order in which the arguments are evaluated does
  // not matter.
  const std::vector<CratePlaylist> crates = cratePlaylists(plan, failures.take(), failures.takeLeft());
  forEachCrateFile(crates, baseDir,
                   [&removed](const std::string& folder) {
                     // Without removed folders every folder is kept, and no comparison key has to
                     // be made.
                     return removed.empty() || !removed.contains(platform::pathComparisonKey(folder));
                   },
                   [&effects](const std::string& path, const std::string& text) {
                     // A list whose text would not change adds no step, so the loop below names
                     // only the lists that would.
                     effects.writeListFile(path, text);
                   });
  std::vector<RecordedStep> steps = effects.steps();
  for (std::size_t at = before; at < steps.size(); ++at) {
    appLogger().info().str("file", steps[at].path).msg("Preview: a run would rewrite the list");
  }

  // One fixed form whatever the counts, so that scripts can read it.
  appLogger().info().msg("Preview: " + std::to_string(tracksToDownload) +
                         " tracks to download, " + std::to_string(filesToDelete) +
                         " files to delete, " + std::to_string(foldersToRemove) +
                         " folders to remove; nothing was changed.");
  // Holds the steps of all phases, not just the lists, in the order they were recorded.
  return steps;
}

}  // namespace tunevane
