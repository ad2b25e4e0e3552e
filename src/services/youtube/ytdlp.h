// Every yt-dlp call the program makes, and the JSON documents it reads back. A call
// succeeds when yt-dlp starts and exits with status 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/process.h"

namespace tunevane::tools {

struct YTSearchEntry {
  std::string Url;    // url
  std::string Title;  // title
  // What the choice among the results weighs. Read leniently: a value of another kind is
  // left unset, since a flat listing gives them only where the page shows them.
  std::optional<double> Duration;     // duration, in seconds
  std::string Channel;                // channel, else uploader
  std::optional<long long> ViewCount; // view_count
};

// The answer of a track search: the results in the service's order.
struct YTSearchResponse {
  std::vector<YTSearchEntry> Entries;  // entries
};

struct YouTubePlaylistEntry {
  std::string Title;  // title
  std::string URL;    // url
  // channel, else uploader: the entry's artist tag. Read leniently (another kind: empty).
  std::string Channel;
  // duration in seconds, as milliseconds; -1 when absent or not a number (read leniently).
  std::int64_t DurationMs = -1;
};

// A flat playlist listing, entries in playlist order.
struct YouTubePlaylistResp {
  std::string Title;                          // title
  std::vector<YouTubePlaylistEntry> Entries;  // entries
};

// Strict about kinds, lenient about missing keys and a missing or null `entries`.
Result<YTSearchResponse> decodeYTSearchResponse(std::string_view json);
Result<YouTubePlaylistResp> decodeYouTubePlaylistResp(std::string_view json);

// Every call below runs yt-dlp in `workingDir` (empty: ours).

// Playlist title arguments: "--encoding" "utf-8" (the title is the one text we read from
// yt-dlp's printed output; elsewhere Python would write it in the system's code page and
// drop what does not fit, such as "ó" or an emoji), "--skip-download", "-I" "1:1",
// "--print" "playlist_title", "--", the playlist reference.
std::vector<std::string> playlistTitleArguments(const std::string& playlistId);

// Playlist title: standard output trimmed of white space at both ends.
Result<std::string> runPlaylistTitle(platform::ProcessRunner& runner, const std::string& program,
                                     const std::string& playlistId,
                                     const std::string& workingDir);

// Playlist listing: the raw standard output (one JSON document).
Result<std::string> runPlaylistListing(platform::ProcessRunner& runner,
                                       const std::string& program,
                                       const std::string& playlistId,
                                       const std::string& workingDir);

// How many results a track search asks for: the flat listing of the first page costs one
// request whatever the number up to about twenty, and eight leaves room for the decoys
// (videos with intros, live takes, loops) that often come before the recording.
inline constexpr int kSearchResults = 8;

// The query of a track search: "ytsearch8:" followed by the name unchanged.
std::string trackSearchQuery(const std::string& name);

// Track search arguments: "-J", "--flat-playlist", then "--" so that a query starting
// with "-" stays the positional value it is, then the query.
std::vector<std::string> trackSearchArguments(const std::string& query);

// Track search: the raw standard output (one JSON document). Fails when yt-dlp cannot
// start or ends with a status other than 0; the error's cause is yt-dlp's error line,
// classified (services/youtube/ytdlp_failure.h).
Result<std::string> runTrackSearch(platform::ProcessRunner& runner, const std::string& program,
                                   const std::string& query, const std::string& workingDir);

// Format selections of the two download tries. The first takes the best audio stream by
// yt-dlp's own order (Opus before AAC, then bit rate; on YouTube the Opus stream keeps
// what lies above 16 kHz, which the AAC one's encoder cuts), else the best stream with
// audio. The second, after a failed first, prefers the AAC stream: a try that failed on
// the best stream (refused or broken off) then gets another one where there is one.
inline constexpr std::string_view kFirstTryFormat = "bestaudio/best";
inline constexpr std::string_view kSecondTryFormat = "ba[ext=m4a]/bestaudio/best";

// The MP3 encoder's bit rate, constant: the one lossy step between the stream and the
// file as transparent as MP3 allows, and the format DJ software handles best (a variable
// rate can drift against cue points and beat grids in some of it).
inline constexpr std::string_view kMp3AudioQuality = "320K";

// What yt-dlp writes about the stream it took, once the converted file is in place: its
// bit rate (kb/s), codec and format as yt-dlp reports them, "NA" where it knows none; the
// format last, as the one that may hold a blank.
inline constexpr std::string_view kStreamReportTemplate = "after_move:%(abr)s %(acodec)s %(format_id)s";

struct StreamReport {
  std::string format;   // yt-dlp's format ID ("251"), "unknown" when yt-dlp gave none
  std::string codec;    // "opus", "mp4a.40.2", ...; "unknown" when yt-dlp gave none
  std::string bitrate;  // rounded, as yt-dlp's format list shows it ("130k"), or "unknown"
};

// Reads the line kStreamReportTemplate makes; a text that is no such line reads as unknown.
StreamReport decodeStreamReport(std::string_view text);

// Download arguments: "-N" "4" "-f" <selector> "-x" "--audio-format" <format>, for "mp3"
// "--audio-quality" kMp3AudioQuality, for "wav" "--postprocessor-args" with the
// conversion's output options (kCdjWavOutputOptions), then "--print-to-file"
// kStreamReportTemplate <reportFile> (a literal output template, as `outputTemplate` is),
// "-o" <template> "--" <url>.
std::vector<std::string> downloadArguments(std::string_view formatSelector,
                                           const std::string& audioFormat,
                                           const std::string& outputTemplate,
                                           const std::string& reportFile,
                                           const std::string& url);

// `text` as a literal part of an output template: yt-dlp reads "%" as its field syntax and,
// before it fills the fields, expands a leading "~", "$NAME" and "${NAME}", and on Windows
// "%NAME%" as well, so each of these is written in a form that yields the character itself
// under the expansion of either system.
std::string escapeOutputTemplate(std::string_view text);

// The output template that makes yt-dlp write the converted file at `path`, which ends in
// "." + `format`: the rest of the path taken literally, then "%(ext)s".
std::string outputTemplateFor(std::string_view path, std::string_view format);

}  // namespace tunevane::tools
