#include "library/track_download.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/short_hash.h"
#include "library/file_name.h"
#include "library/recording_choice.h"
#include "library/run_stop.h"
#include "library/track_failure.h"
#include "library/track_tagging.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "platform/fs.h"
#include "services/youtube/ytdlp.h"
#include "services/youtube/ytdlp_failure.h"

namespace tunevane {

namespace {

// YouTube's refusal stops the run's further searches and downloads: every one of them
// would be refused too, and each would make the ban longer.
void stopAtRefusal(const RunContext& context, const Error& error) {
  const Error* cause = tools::ytDlpCauseIn(error);
  if (context.stop == nullptr || cause == nullptr) return;
  const tools::YtDlpCause why = tools::ytDlpCauseOf(*cause);
  if (!tools::isYouTubeRefusal(why)) return;
  context.stop->stop(why, cause->message());
}

bool stopped(const RunContext& context) {
  return context.stop != nullptr && context.stop->stopped();
}

std::unexpected<Error> leftForNextRun() {
  return fail("not tried: the run stopped at YouTube's refusal", RunStopKind::leftForNextRun);
}

// One debug line per result, so that a wrong pick can be explained from the log.
void logResults(const Track& track, std::span<const tools::YTSearchEntry> results,
                const RecordingChoice& choice) {
  Logger& log = appLogger();
  if (!log.enabled(Level::debug)) return;
  for (std::size_t i = 0; i < results.size(); ++i) {
    const tools::YTSearchEntry& result = results[i];
    LogEvent line = log.debug();
    line.str("track", track.Name).integer("position", static_cast<std::int64_t>(i + 1))
        .str("title", result.Title).str("channel", result.Channel)
        .str("length", result.Duration ? clockText(std::llround(*result.Duration)) : "unknown");
    if (result.ViewCount) line.integer("views", *result.ViewCount);
    line.str("verdict", choice.verdicts[i]).msg("search result");
  }
}

// Fills the track's URL from the search result that is its recording.
Status searchUrl(Track& track, const RunContext& context) {
  const std::string program = context.ytDlpProgram();
  Result<std::string> output =
      tools::runTrackSearch(*context.processes, program, tools::trackSearchQuery(track.Name),
                            context.toolFolder);
  if (!output) {
    stopAtRefusal(context, output.error());
    return fail(Error::wrap("failed to execute yt-dlp: ", output.error(), TrackFailure::searchFailed));
  }
  Result<tools::YTSearchResponse> response = tools::decodeYTSearchResponse(*output);
  if (!response) {
    return fail(Error::wrap("failed to parse JSON: ", response.error(), TrackFailure::searchFailed));
  }
  if (response->Entries.empty()) {
    return fail("no results found for song: " + track.Name, TrackFailure::noSearchResult);
  }
  const RecordingChoice choice = chooseRecording(wantedRecordingOf(track), response->Entries);
  logResults(track, response->Entries, choice);
  if (!choice.chosen) return fail(choice.failure, TrackFailure::noAcceptableResult);
  track.URL = response->Entries[*choice.chosen].Url;
  return {};
}

// yt-dlp converts last, writing the converted file straight at the name it was given: a
// run ended during the conversion would leave a truncated file at the track's path, which
// every later run would take for the track. So yt-dlp works in a staging folder beside the
// track's file, and the finished file moves to the track's path once yt-dlp has succeeded.
// The folder is named as a partial download ("*.part", which the folder tidying removes
// with everything in it) and its name is short and fixed (a hash of the track's path), as
// is the file in it ("t.<ext>"): yt-dlp's own partial and fragment files add to the name
// it writes, and on Windows without long paths it fails past 260 characters, so its
// longest path stays within 57 characters of the playlist folder (the README says where
// that is longer than the track's own path, and what a run then does).
struct Staging {
  std::string folder;
  std::string file;    // the finished download, before it moves to the track's path
  std::string report;  // what yt-dlp says about the stream it took
};

Staging stagingFor(const Track& track, const std::string& path) {
  Staging staging;
  staging.folder = joinPath({track.DirName, shortHash(platform::pathComparisonKey(path)) + ".part"});
  staging.file = joinPath({staging.folder, "t." + track.Format});
  staging.report = joinPath({staging.folder, "stream.txt"});
  return staging;
}

// An empty staging folder for one try: whatever an earlier try or an interrupted run
// left there (a truncated conversion that yt-dlp would take as done) is never reused.
Status prepareStaging(const Staging& staging) {
  if (Status cleared = platform::removeTree(staging.folder); !cleared) return cleared;
  return platform::createDirectories(staging.folder);
}

// One yt-dlp run, both outputs kept apart in memory; a failure is logged with them.
// It works in the staging folder, which nothing but this download ever fills: yt-dlp reads
// a yt-dlp.conf from its working folder, and on Windows it finds ffmpeg there first.
Status attempt(const RunContext& context, const std::string& program, const Staging& staging,
               std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.workingDir = staging.folder;
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = context.processes->run(spec);
  if (result.status) return {};
  appLogger().error().err(result.status.error())
      .strs("args", spec.args)
      .str("stdout", result.out)
      .str("stderr", result.err)
      .msg("yt-dlp failed");
  return fail(tools::ytDlpFailure(result.status.error(), result.err + result.out));
}

// How one try ended: the file is at the track's path, or why not.
enum class TryOutcome { done, failed, notMoved };

// The file to move into place: the tagged copy when tagging worked, else the download as
// yt-dlp left it, after one warn line. A track is never lost to its tags.
std::string finishedFile(const Track& track, const RunContext& context, const Staging& staging,
                         const std::string& path) {
  if (context.ffmpegProgram.empty()) return staging.file;
  Result<std::string> tagged = tagStagedFile(track, staging.file, staging.folder, context);
  if (tagged) return *tagged;
  appLogger().warn().err(tagged.error()).str("track", track.Name).str("path", path)
      .msg("cannot tag the download; it is kept without tags");
  return staging.file;
}

// The stream yt-dlp took, as it reported it in the staging folder: read only for the debug
// line that names it.
std::optional<tools::StreamReport> streamTaken(const Staging& staging) {
  if (!appLogger().enabled(Level::debug)) return std::nullopt;
  Result<std::string> text = platform::readFileStart(staging.report, 4096);
  return tools::decodeStreamReport(text ? *text : std::string());
}

// One debug line beside the "✔ downloaded" line: which stream the file was made from, so
// that a dull track can be told from a dull source.
void logStreamTaken(const std::optional<tools::StreamReport>& stream, const std::string& path) {
  if (!stream) return;
  appLogger().debug().str("path", path).str("format", stream->format).str("codec", stream->codec)
      .str("bitrate", stream->bitrate).msg("stream taken");
}

// `why` gets the reason of a try that yt-dlp failed; `stream` what a finished one took.
TryOutcome tryDownload(const Track& track, const RunContext& context, const std::string& program,
                       const Staging& staging, const std::string& path,
                       std::vector<std::string> args, std::optional<Error>& why,
                       std::optional<tools::StreamReport>& stream) {
  if (Status prepared = prepareStaging(staging); !prepared) {
    appLogger().error().err(prepared.error()).str("dir", staging.folder)
        .msg("cannot prepare the download's staging folder");
    return TryOutcome::failed;
  }
  if (Status ran = attempt(context, program, staging, std::move(args)); !ran) {
    why = ran.error();
    (void)platform::removeTree(staging.folder);
    return TryOutcome::failed;
  }
  stream = streamTaken(staging);
  if (Status moved = platform::replaceFile(finishedFile(track, context, staging, path), path);
      !moved) {
    appLogger().error().err(moved.error()).str("path", path)
        .msg("failed to move the finished download to the track's path");
    (void)platform::removeTree(staging.folder);
    return TryOutcome::notMoved;
  }
  (void)platform::removeTree(staging.folder);
  return TryOutcome::done;
}

}  // namespace

Status Download(Track& track, const RunContext& context) {
  const std::string path = track.Path();
  if (track.ExistsLocally()) {
    appLogger().debug().msg(std::string("track '")
                                .append(logtext::oneLine(path))
                                .append("' already exists, doing nothing ..."));
    return {};
  }
  if (stopped(context)) return leftForNextRun();
  appLogger().info().str("path", path).msg("downloading");

  if (track.URL.empty()) {
    if (Status found = searchUrl(track, context); !found) return found;
  }
  appLogger().debug().msg("running command:");
  appLogger().debug().str("url", track.URL).msg("downloading!");

  // The finished file must be exactly Path(): the next run's existence test and the
  // folder tidying look for it there.
  const Staging staging = stagingFor(track, path);
  const std::string outputTemplate = tools::outputTemplateFor(staging.file, track.Format);
  const std::string reportFile = tools::escapeOutputTemplate(staging.report);
  const std::string program = context.ytDlpProgram();

  if (stopped(context)) return leftForNextRun();
  std::optional<Error> firstWhy;
  std::optional<tools::StreamReport> stream;
  TryOutcome outcome = tryDownload(
      track, context, program, staging, path,
      tools::downloadArguments(tools::kFirstTryFormat, track.Format, outputTemplate, reportFile,
                               track.URL),
      firstWhy, stream);
  if (outcome == TryOutcome::done) {
    logStreamTaken(stream, path);
    appLogger().info().str("path", path).msg("✔ downloaded");
    return {};
  }
  if (firstWhy && tools::isYouTubeRefusal(tools::ytDlpCauseOf(*firstWhy))) {
    // Another format would be refused the same way.
    stopAtRefusal(context, *firstWhy);
    return fail(Error("YouTube refused the download of '" + path + "'", *firstWhy,
                      TrackFailure::bothTriesFailed));
  }
  if (stopped(context)) return leftForNextRun();
  std::optional<Error> secondWhy;
  outcome = tryDownload(
      track, context, program, staging, path,
      tools::downloadArguments(tools::kSecondTryFormat, track.Format, outputTemplate, reportFile,
                               track.URL),
      secondWhy, stream);
  if (outcome == TryOutcome::done) {
    logStreamTaken(stream, path);
    appLogger().info().str("path", path).msg("✔ downloaded (fallback)");
    return {};
  }
  const std::string message = "failed to download '" + path + "' after all attempts";
  const TrackFailure kind =
      outcome == TryOutcome::notMoved ? TrackFailure::notMoved : TrackFailure::bothTriesFailed;
  // The second try's reason, unless it says less than the first's.
  std::optional<Error>& why =
      secondWhy && (tools::ytDlpCauseOf(*secondWhy) != tools::YtDlpCause::other || !firstWhy)
          ? secondWhy
          : firstWhy;
  if (outcome == TryOutcome::notMoved || !why) return fail(message, kind);
  stopAtRefusal(context, *why);
  return fail(Error(message, *why, kind));
}

}  // namespace tunevane
