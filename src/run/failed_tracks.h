// The tracks that failed during one run, and the summary lines that name them.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "library/track.h"

namespace tunevane {

enum class TrackFailure {
  noSearchResult,  // the search ran and found nothing
  noAcceptableResult,  // the search found only results that are not the track's recording
  searchFailed,    // the search could not run, or its answer not be read
  bothTriesFailed, // yt-dlp failed with either format choice
  notMoved,        // the finished file could not be moved to the track's path
  uncheckable,     // the track's file could not be checked, so it was not downloaded
  otherDownload,   // any other download failure
};

// The kind of a failed download, by what its error carries.
TrackFailure trackFailureOf(const Error& error);

// The reason the failed-tracks line gives for a failed download: the error's own message
// where it says more than the kind (which result was closest), else empty.
std::string trackFailureReason(const Error& error);

// The reason in a few words, as the summary shows it.
std::string_view trackFailureText(TrackFailure failure);

// A failure named for the summary.
struct FailedTrack {
  std::string dj;
  std::string playlist;
  std::string track;
  TrackFailure failure = TrackFailure::otherDownload;
  std::string reason = {};  // the failure's own words; empty: trackFailureText's
};

// A failure as the run records it, before it is named by its playlist.
struct RecordedFailure {
  const Track* track = nullptr;
  TrackFailure failure = TrackFailure::otherDownload;
  std::string reason;
};

// Collects failures from every playlist task and download worker at once. Tracks are
// kept by address: the run's playlists own them until the summary is written.
class FailureRecord {
 public:
  void add(const Track& track, TrackFailure failure, std::string reason = {});
  // Every failure added so far, in the order added; call once the workers have ended.
  std::vector<RecordedFailure> take();

 private:
  std::mutex mutex_;
  std::vector<RecordedFailure> failures_;
};

inline constexpr std::size_t kFailedTrackLines = 50;

// After the run's summary: a count, then one line per failed track in the order given
// (grouped by playlist), at most kFailedTrackLines of them and then how many more; then,
// when a download failed and `downloadHint` is not empty, the hint. Nothing without a
// failure.
void logFailedTracks(const std::vector<FailedTrack>& failed, const std::string& downloadHint);

}  // namespace tunevane
