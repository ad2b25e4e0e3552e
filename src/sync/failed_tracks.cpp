/*
 * Classifies the errors of failed tracks, collects them from concurrent workers and writes them
 * out as the closing log lines. The add overloads and leave fill two separate lists under one
 * mutex, and the take methods empty them once the workers have ended. Logging works on FailedTrack
 * values that already carry names, so it needs neither the record nor its lock.
 */
#include "sync/failed_tracks.h"

#include <algorithm>
#include <set>

#include "log/logger.h"
#include "services/youtube/ytdlp_failure.h"

namespace tunevane {

TrackFailure trackFailureOf(const Error& error) {
  // The kind may sit on an error further down the chain; find returns the error that carries it,
  // so as cannot yield null here.
  const Error* failure = error.find<TrackFailure>();
  return failure != nullptr ? *failure->kind().as<TrackFailure>() : TrackFailure::otherDownload;
}

std::string trackFailureReason(const Error& error) {
  // Looks at the outermost error only, unlike trackFailureOf. An empty result makes the summary
  // fall back to trackFailureText.
  return error.kind() == TrackFailure::noAcceptableResult ? error.message() : std::string();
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

void FailureRecord::add(const Track& track, TrackFailure failure) {
  std::lock_guard lock(mutex_);
  failures_.push_back({&track, failure, {}, tools::YtDlpCause::none, {}});
}

void FailureRecord::add(const Track& track, const Error& error) {
  // Built before the lock is taken, so that workers wait only for the push.
  RecordedFailure failure{&track, trackFailureOf(error), trackFailureReason(error),
                          tools::YtDlpCause::none, {}};
  if (const Error* cause = tools::ytDlpCauseIn(error)) {
    failure.cause = tools::ytDlpCauseOf(*cause);
    failure.error = cause->message();
  }
  std::lock_guard lock(mutex_);
  failures_.push_back(std::move(failure));
}

std::vector<RecordedFailure> FailureRecord::take() {
  std::lock_guard lock(mutex_);
  // The result is built before the lock is released. The member is left empty, so a second call
  // returns only what was added since.
  return std::move(failures_);
}

void FailureRecord::leave(const Track& track) {
  std::lock_guard lock(mutex_);
  left_.push_back(&track);
}

std::vector<const Track*> FailureRecord::takeLeft() {
  std::lock_guard lock(mutex_);
  return std::move(left_);
}

void logFailedTracks(const std::vector<FailedTrack>& failed, const std::string& downloadHint) {
  if (failed.empty()) return;
  Logger& log = appLogger();
  log.warn().msg("Failed tracks: " + std::to_string(failed.size()));
  // With 60 failures, 50 get a line and the closing line says "and 10 more".
  const std::size_t shown = std::min(failed.size(), kFailedTrackLines);
  for (std::size_t i = 0; i < shown; ++i) {
    const FailedTrack& entry = failed[i];
    LogEvent line = log.warn();
    line.str("dj", entry.dj).str("playlist", entry.playlist).str("track", entry.track)
        .str("reason", entry.reason.empty() ? trackFailureText(entry.failure) : entry.reason);
    if (const std::string_view cause = tools::ytDlpCauseText(entry.cause); !cause.empty()) {
      line.str("cause", cause).err(Error(entry.error));
    }
    line.msg("failed track");
  }
  if (failed.size() > shown) {
    log.warn().msg("and " + std::to_string(failed.size() - shown) + " more failed tracks");
  }
  // What to do, once for each cause, in the order of the causes.
  std::set<tools::YtDlpCause> causes;
  // Goes through every failure, also those past the line limit, so that no cause loses its hint.
  for (const FailedTrack& entry : failed) causes.insert(entry.cause);
  std::set<std::string_view> hinted;
  for (const tools::YtDlpCause cause : causes) {
    const std::string_view hint = tools::ytDlpCauseHint(cause);
    // Causes may share a hint; the views compare by content, so the same text is logged once,
    // under the first cause that has it.
    if (hint.empty() || !hinted.insert(hint).second) continue;
    log.warn().str("cause", tools::ytDlpCauseText(cause)).msg("what to do: " + std::string(hint));
  }
  // A file that could not be checked is no download failure, so a run with only those gets no
  // download hint.
  const bool downloadFailed = std::any_of(failed.begin(), failed.end(), [](const FailedTrack& f) {
    return f.failure != TrackFailure::uncheckable;
  });
  if (downloadFailed && !downloadHint.empty()) log.warn().msg(downloadHint);
}


void logRefusalStop(tools::YtDlpCause cause, const std::string& errorLine, std::size_t left) {
  appLogger().error().str("cause", tools::ytDlpCauseText(cause)).err(Error(errorLine))
      .integer("left", static_cast<std::int64_t>(left))
      .msg("YouTube refused the run; no more searches or downloads were started, " +
           std::to_string(left) + " tracks are left for the next run: " +
           std::string(tools::ytDlpCauseHint(cause)));
}

}  // namespace tunevane
