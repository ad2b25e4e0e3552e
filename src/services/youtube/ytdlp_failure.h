// Why a yt-dlp call failed, read from what it printed. YouTube's refusals (a bot check, a
// session rate limit, HTTP 429) stop the run's searches and downloads: every further call
// would be refused too, and would make the ban longer.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::tools {

// Why yt-dlp failed, as the kind of the error that holds its error line. The first four
// are YouTube's refusals.
enum class YtDlpCause {
  none,  // not known: the failure was not yt-dlp's
  botCheck,
  rateLimited,
  tooManyRequests,
  // "Video unavailable" for video after video: no answer of yt-dlp's, but the run's
  // reading of a row of them (see isBlockedSessionAnswer).
  blockedSession,
  unavailable,
  noJsRuntime,
  formatUnavailable,
  outOfDate,  // yt-dlp's YouTube support no longer fits YouTube: a newer yt-dlp fixes it
  network,
  other,
};

}  // namespace tunevane::tools

namespace tunevane {
template <>
inline constexpr bool isErrorKind<tools::YtDlpCause> = true;
}  // namespace tunevane

namespace tunevane::tools {

// The cause of a failed yt-dlp call, by its output (standard error and output together);
// YtDlpCause::other when nothing matches.
YtDlpCause classifyYtDlpOutput(std::string_view output);

// A bot check, a session rate limit, HTTP 429 or a blocked session.
bool isYouTubeRefusal(YtDlpCause cause);

// Whether yt-dlp's error line is the answer YouTube gives every video while it blocks a
// session: "Video unavailable. This content isn't available." without a reason of the
// video's own (removed, private, terminated, another country). Once for one video it is
// no more than that video unavailable; for several different videos in a row it is a
// refusal.
bool isBlockedSessionAnswer(std::string_view errorLine);

// The cause in plain words, for the failed-tracks list; empty for none.
std::string_view ytDlpCauseText(YtDlpCause cause);

// What to do about the cause, in one sentence; empty when there is nothing to do.
std::string_view ytDlpCauseHint(YtDlpCause cause);

// The first error with a yt-dlp cause in the error's chain (its message is yt-dlp's error
// line); nullptr when there is none.
const Error* ytDlpCauseIn(const Error& error);

// The cause of ytDlpCauseIn; YtDlpCause::none when there is none.
YtDlpCause ytDlpCauseOf(const Error& error);

// The line that says why: the last "ERROR:" line of the output, else its last line that
// is not blank, trimmed.
std::string ytDlpErrorLine(std::string_view output);

// An error for a failed call: `message` (the process outcome) with a cause whose message
// is the output's error line and whose kind is its classification.
Error ytDlpFailure(const Error& outcome, std::string_view output);

}  // namespace tunevane::tools
