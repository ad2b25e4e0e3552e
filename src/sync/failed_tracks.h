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
#include "library/track_failure.h"
#include "services/youtube/ytdlp_failure.h"

namespace tunevane {

// The kind of a failed download, as its error carries it; otherDownload when it carries none.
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
  // Why yt-dlp failed and its error line; none: not known.
  tools::YtDlpCause cause = tools::YtDlpCause::none;
  std::string error = {};
};

// One failure as it was recorded, before it is named by its playlist.
struct RecordedFailure {
  const Track* track = nullptr;
  TrackFailure failure = TrackFailure::otherDownload;
  std::string reason;
  tools::YtDlpCause cause = tools::YtDlpCause::none;
  std::string error;
};

// Collects failures from every playlist task and download worker at once. Tracks are
// kept by address: the run's playlists own them until the summary is written.
class FailureRecord {
 public:
  void add(const Track& track, TrackFailure failure);
  // A failed download, with its own words and the cause yt-dlp's output gave it.
  void add(const Track& track, const Error& error);
  // Every failure added so far, in the order added; call once the workers have ended.
  std::vector<RecordedFailure> take();

  // A track left for the next run: refused by YouTube, or not tried after a refusal. It
  // is no failure.
  void leave(const Track& track);
  // Every track left so far; call once the workers have ended.
  std::vector<const Track*> takeLeft();

 private:
  std::mutex mutex_;
  std::vector<RecordedFailure> failures_;
  std::vector<const Track*> left_;
};

inline constexpr std::size_t kFailedTrackLines = 50;

// After the run's summary: a count, then one line per failed track in the order given
// (grouped by playlist), with yt-dlp's cause and error line where known, at most
// kFailedTrackLines of them and then how many more; then what to do, once for each cause
// that has a hint; then, when a download failed and `downloadHint` is not empty, the hint.
// Nothing without a failure.
void logFailedTracks(const std::vector<FailedTrack>& failed, const std::string& downloadHint);

// After the failed tracks of a run that stopped at YouTube's first refusal: one error line
// naming the refusal, how many tracks are left for the next run and what to do.
void logRefusalStop(tools::YtDlpCause cause, const std::string& errorLine, std::size_t left);

}  // namespace tunevane
