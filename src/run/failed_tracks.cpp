#include "run/failed_tracks.h"

#include <algorithm>

#include "console/logger.h"

namespace tunevane {

TrackFailure trackFailureOf(const Error& error) {
  if (error.is(ErrorKind::noSearchResult)) return TrackFailure::noSearchResult;
  if (error.is(ErrorKind::noAcceptableResult)) return TrackFailure::noAcceptableResult;
  if (error.is(ErrorKind::searchFailed)) return TrackFailure::searchFailed;
  if (error.is(ErrorKind::moveFailed)) return TrackFailure::notMoved;
  if (error.is(ErrorKind::downloadFailed)) return TrackFailure::bothTriesFailed;
  return TrackFailure::otherDownload;
}

std::string trackFailureReason(const Error& error) {
  return error.kind() == ErrorKind::noAcceptableResult ? error.message() : std::string();
}

std::string_view trackFailureText(TrackFailure failure) {
  switch (failure) {
    case TrackFailure::noSearchResult: return "no search result";
    case TrackFailure::noAcceptableResult: return "no acceptable search result";
    case TrackFailure::searchFailed: return "search could not run";
    case TrackFailure::bothTriesFailed: return "both tries failed";
    case TrackFailure::notMoved: return "cannot move into place";
    case TrackFailure::uncheckable: return "cannot check the file";
    case TrackFailure::otherDownload: break;
  }
  return "download failed";
}

void FailureRecord::add(const Track& track, TrackFailure failure, std::string reason) {
  std::lock_guard lock(mutex_);
  failures_.push_back({&track, failure, std::move(reason)});
}

std::vector<RecordedFailure> FailureRecord::take() {
  std::lock_guard lock(mutex_);
  return std::move(failures_);
}

void logFailedTracks(const std::vector<FailedTrack>& failed, const std::string& downloadHint) {
  if (failed.empty()) return;
  Logger& log = appLogger();
  log.warn().msg("Failed tracks: " + std::to_string(failed.size()));
  const std::size_t shown = std::min(failed.size(), kFailedTrackLines);
  for (std::size_t i = 0; i < shown; ++i) {
    const FailedTrack& entry = failed[i];
    log.warn().str("dj", entry.dj).str("playlist", entry.playlist).str("track", entry.track)
        .str("reason", entry.reason.empty() ? trackFailureText(entry.failure) : entry.reason)
        .msg("failed track");
  }
  if (failed.size() > shown) {
    log.warn().msg("and " + std::to_string(failed.size() - shown) + " more failed tracks");
  }
  const bool downloadFailed = std::any_of(failed.begin(), failed.end(), [](const FailedTrack& f) {
    return f.failure != TrackFailure::uncheckable;
  });
  if (downloadFailed && !downloadHint.empty()) log.warn().msg(downloadHint);
}

}  // namespace tunevane
