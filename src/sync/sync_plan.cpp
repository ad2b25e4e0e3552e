#include "sync/sync_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace tunevane {

namespace {

// Playlists by folder, as the file system compares paths, in catalogue order.
using FolderGroups = std::map<std::string, std::vector<std::size_t>>;

void planFolders(SyncPlan& plan, const FolderGroups& ready, const std::set<std::string>& failed) {
  for (const auto& [key, group] : ready) {
    const ResolvedPlaylist& first = plan.playlists[group.front()];
    if (first.holdings.folderMissing) {
      plan.folders.push_back({first.playlist.Path, group});
      continue;  // a folder made now holds nothing to tidy
    }
    // A failed playlist's tracks are unknown: its folder is left as it is.
    if (failed.contains(key)) continue;
    TidyStep& step = plan.tidying.emplace_back();
    step.folder = first.playlist.Path;
    step.playlist = group.front();
    step.first = &first.playlist;
    for (std::size_t at = 1; at < group.size(); ++at) {
      step.others.push_back(&plan.playlists[group[at]].playlist);
    }
    if (!first.holdings.entries) {
      step.listingError = first.holdings.entries.error();
      continue;
    }
    step.deletions = planTidy(first.playlist, *first.holdings.entries, step.others);
  }
}

// Each missing path once, as the file system compares paths; a later track with a path
// already taken is a repeat.
void planDownloads(SyncPlan& plan) {
  std::unordered_set<std::string> taken;
  for (std::size_t at = 0; at < plan.playlists.size(); ++at) {
    const ResolvedPlaylist& resolved = plan.playlists[at];
    if (resolved.outcome != PlaylistOutcome::scanned) continue;
    const std::vector<std::shared_ptr<Track>>& tracks = resolved.playlist.Tracks;
    const std::vector<TrackFile>& files = resolved.holdings.files;
    for (std::size_t i = 0; i < tracks.size() && i < files.size(); ++i) {
      if (!tracks[i]) continue;
      if (files[i] == TrackFile::uncheckable) plan.uncheckable.push_back({tracks[i], at});
      if (files[i] != TrackFile::missing) continue;
      const bool first = taken.insert(platform::pathComparisonKey(tracks[i]->Path())).second;
      (first ? plan.downloads : plan.repeated).push_back({tracks[i], at});
    }
  }
}

// The listings and the answers of the file checks are in the steps now; a library's worth
// of entry names is not kept for the rest of the run.
void releaseHoldings(SyncPlan& plan) {
  for (ResolvedPlaylist& resolved : plan.playlists) {
    if (resolved.holdings.entries) resolved.holdings.entries = std::vector<platform::DirEntry>{};
    resolved.holdings.files = std::vector<TrackFile>{};
  }
}

}  // namespace

SyncPlan planSync(std::vector<ResolvedPlaylist> playlists, std::size_t skippedRows) {
  SyncPlan plan;
  plan.playlists = std::move(playlists);
  plan.skippedRows = skippedRows;
  FolderGroups ready;
  std::set<std::string> failed;
  for (std::size_t at = 0; at < plan.playlists.size(); ++at) {
    const ResolvedPlaylist& resolved = plan.playlists[at];
    if (resolved.playlist.Path.empty()) continue;
    const std::string key = platform::pathComparisonKey(resolved.playlist.Path);
    if (resolved.outcome == PlaylistOutcome::scanned) ready[key].push_back(at);
    if (resolved.outcome == PlaylistOutcome::failed) failed.insert(key);
  }
  planFolders(plan, ready, failed);
  planDownloads(plan);
  releaseHoldings(plan);
  return plan;
}

void abandonFolder(SyncPlan& plan, const FolderStep& step) {
  const std::set<std::size_t> abandoned(step.playlists.begin(), step.playlists.end());
  for (std::size_t at : abandoned) plan.playlists[at].outcome = PlaylistOutcome::failed;
  const auto inAbandoned = [&abandoned](const TrackStep& track) {
    return abandoned.contains(track.playlist);
  };
  std::erase_if(plan.downloads, inAbandoned);
  std::erase_if(plan.repeated, inAbandoned);
  std::erase_if(plan.uncheckable, inAbandoned);
}

}  // namespace tunevane
