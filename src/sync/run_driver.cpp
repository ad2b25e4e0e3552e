/*
 * Takes a run from the catalogue to its report. resolveAndPlan turns the rows into a SyncPlan,
 * which syncPlaylists passes through the folder, tidying and download stages in that order,
 * leaving the actual work to the Effects it is given. Failures are gathered by Track pointer on
 * the way, and nameFailures leads them back to DJ and playlist through the plan's steps. The plan
 * shares ownership of those tracks, so it must stay alive until the failures are named.
 */
#include "sync/run_driver.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "log/log_text.h"
#include "log/logger.h"

namespace tunevane {

SyncPlan resolveAndPlan(const PlaylistsByDJ& catalogue, PlaylistSource& source) {
  Resolution resolution = resolveCatalogue(catalogue, source);
  return planSync(std::move(resolution.playlists), resolution.skippedRows);
}

std::vector<FailedTrack> nameFailures(const SyncPlan& plan,
                                      std::vector<RecordedFailure> failures) {
  if (failures.empty()) return {};
  // Only the planned tracks can fail; each step names its playlist.
  std::unordered_map<const Track*, std::size_t> owner;
  owner.reserve(plan.downloads.size() + plan.uncheckable.size());
  for (const TrackStep& step : plan.downloads) owner.emplace(step.track.get(), step.playlist);
  for (const TrackStep& step : plan.uncheckable) owner.emplace(step.track.get(), step.playlist);
  auto position = [&owner](const Track* track) {
    auto found = owner.find(track);
    // The largest std::size_t stands for a track with no step; it fails the range check in
    // `playlist`, so such a failure sorts under an empty DJ name and is reported with blank names.
    return found == owner.end() ? std::size_t(-1) : found->second;
  };
  auto playlist = [&plan](std::size_t at) -> const Playlist* {
    return at < plan.playlists.size() ? &plan.playlists[at].playlist : nullptr;
  };
  // By DJ name, then catalogue order, then track name: the same order every run.
  auto dj = [&playlist](std::size_t at) -> std::string_view {
    const Playlist* found = playlist(at);
    return found ? std::string_view(found->Owner) : "";
  };
  // If playlists 0, 1 and 2 belong to Zed, Ann and Ann, their failures come out in the order 1, 2,
  // 0. Equal track names within a playlist keep the order they were recorded in.
  std::stable_sort(failures.begin(), failures.end(), [&](const auto& a, const auto& b) {
    const std::size_t left = position(a.track), right = position(b.track);
    if (dj(left) != dj(right)) return dj(left) < dj(right);
    return left != right ? left < right : a.track->Name < b.track->Name;
  });
  std::vector<FailedTrack> named;
  named.reserve(failures.size());
  for (RecordedFailure& failure : failures) {
    FailedTrack entry{.dj = {}, .playlist = {}, .track = failure.track->Name,
                      .failure = failure.failure, .reason = std::move(failure.reason),
                      .cause = failure.cause, .error = std::move(failure.error)};
    if (const Playlist* from = playlist(position(failure.track))) {
      entry.dj = from->Owner;
      entry.playlist = from->Name;
    }
    named.push_back(std::move(entry));
  }
  return named;
}

// No download starts before the last playlist is resolved and the last folder tidied:
// tidying and downloading never overlap, and the count covers the whole run.
SyncReport syncPlaylists(const PlaylistsByDJ& catalogue, PlaylistSource& source,
                         Effects& effects, RunStop* stop, const ProgressTitle& title) {
  SyncReport report;
  report.plan = resolveAndPlan(catalogue, source);
  SyncPlan& plan = report.plan;
  report.playlistTasks = plan.playlists.size();
  report.skippedRows = plan.skippedRows;
  makeFolders(plan, effects);
  tidyFolders(plan, effects);

  FailureRecord failures;
  recordUncheckable(plan, failures);
  // abandonFolder takes tracks out of `plan.downloads`, so the count is read after the folder
  // stages.
  report.downloads = plan.downloads.size();
  appLogger().warn().msg("Total tracks to download: " + std::to_string(plan.downloads.size()));
  downloadTracks(plan, effects, failures, stop, title);

  report.repeated = plan.repeated.size();
  appLogger().info().msg("Repeated tracks: " + std::to_string(plan.repeated.size()));
  for (const TrackStep& step : plan.repeated) appLogger().info().msg(logtext::oneLine(step.track->Name));
  std::vector<RecordedFailure> failed = failures.take();
  std::vector<const Track*> left = failures.takeLeft();
  report.left = left.size();
  // Must come before nameFailures, which is given `failed` by move and leaves nothing dependable
  // in it.
  report.crates = cratePlaylists(plan, failed, left);
  report.failed = nameFailures(plan, std::move(failed));
  return report;
}

}  // namespace tunevane
