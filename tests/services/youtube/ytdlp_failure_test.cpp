// What yt-dlp printed, as it printed it over its last versions, read into a cause.
#include "services/youtube/ytdlp_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunevane {
namespace {

// One row pairs the full text of a failed call with the single cause tools::classifyYtDlpOutput
// must give for it. The text is matched as a whole, so a row can carry signs of two causes, and
// its expected value then records which of them wins.
struct Case {
  // Several printed lines are joined with \n in one string, because a warning can decide how the
  // error after it is read. Bytes outside ASCII are written as \x escapes; such an escape runs on
  // through every hex digit that follows, so a text continuing with a digit or a letter from a to
  // f needs its literal split there.
  const char* output;  // standard error (and output) of the failed call
  tools::YtDlpCause cause;
};

// Rows with overlapping wording fix the precedence between causes. "Requested format is not
// available" alone is formatUnavailable, but becomes noJsRuntime after the missing runtime warning
// and outOfDate after "nsig extraction failed". The rate limit rows also contain "Video
// unavailable", yet must not read as unavailable. "Sign in to confirm" is not enough for botCheck,
// since the age check begins the same way and is unavailable. A change to the matching order has
// to keep all of these apart. No row expects blockedSession or none; the tests below cover those
// two.
const std::vector<Case> kCases = {
    // Bot check: typographic apostrophe (2024-), plain, and one lost to the code page.
    {"ERROR: [youtube] tJ51nR4-tLs: Sign in to confirm you\xE2\x80\x99re not a bot. This helps "
     "protect our community. Learn more",
     tools::YtDlpCause::botCheck},
    {"[youtube] OXQy_S_I42I: Downloading android player API JSON\n"
     "ERROR: [youtube] OXQy_S_I42I: Sign in to confirm you're not a bot. Use --cookies-from-browser "
     "or --cookies for the authentication. See  https://github.com/yt-dlp/yt-dlp/wiki/FAQ#how-do-i-"
     "pass-cookies-to-yt-dlp  for how to manually pass cookies. Also see  https://github.com/yt-dlp/"
     "yt-dlp/wiki/Extractors#exporting-youtube-cookies  for tips on effectively exporting YouTube "
     "cookies",
     tools::YtDlpCause::botCheck},
    {"yt_dlp.utils.DownloadError: ERROR: [youtube] rVXeIRY6H9c: Sign in to confirm you\xEF\xBF\xBDre "
     "not a bot. This helps protect our community. Learn more",
     tools::YtDlpCause::botCheck},
    // Session rate limit: the 2025 wording, its account form, and the 2024 one without it.
    {"ERROR: [youtube] 8NxoMpXM2oI: Video unavailable. This content isn't available, try again "
     "later. The current session has been rate-limited by YouTube for up to an hour. It is "
     "recommended to use `-t sleep` to add a delay between video requests to avoid exceeding the "
     "rate limit. For more information, refer to  https://github.com/yt-dlp/yt-dlp/wiki/"
     "Extractors#this-content-isnt-available-try-again-later",
     tools::YtDlpCause::rateLimited},
    {"ERROR: [youtube] SOWBtuuCDig: Video unavailable. This content isn't available, try again "
     "later. Your account has been rate-limited by YouTube for up to an hour.",
     tools::YtDlpCause::rateLimited},
    {"ERROR: [youtube] y5W-c0UwcpQ: This content isn\xE2\x80\x99t available, try again later.",
     tools::YtDlpCause::rateLimited},
    // HTTP 429, on a search page, a webpage, and a media request.
    {"ERROR: [youtube:search] Unable to download API page: HTTP Error 429: Too Many Requests "
     "(caused by <HTTPError 429: Too Many Requests>)",
     tools::YtDlpCause::tooManyRequests},
    {"WARNING: [youtube] Unable to download webpage: HTTP Error 429: Too Many Requests\n"
     "ERROR: [youtube] dQw4w9WgXcQ: Unable to download webpage: HTTP Error 429: Too Many Requests",
     tools::YtDlpCause::tooManyRequests},
    {"ERROR: unable to download video data: HTTP Error 429: Too Many Requests",
     tools::YtDlpCause::tooManyRequests},
    // No JavaScript runtime: the warning is the cause of the format error that follows it.
    {"WARNING: [youtube] No supported JavaScript runtime could be found. Only deno is enabled by "
     "default; to use another runtime add  --js-runtimes RUNTIME[:PATH]  to your command/config. "
     "YouTube extraction without a JS runtime has been deprecated, and some formats may be "
     "missing. See  https://github.com/yt-dlp/yt-dlp/wiki/EJS  for details on installing one\n"
     "ERROR: [youtube] oipgKvCPMQw: Requested format is not available. Use --list-formats for a "
     "list of available formats",
     tools::YtDlpCause::noJsRuntime},
    {"WARNING: [youtube] No supported JavaScript runtime could be found. YouTube extraction "
     "without a JS runtime has been deprecated, and some formats may be missing.",
     tools::YtDlpCause::noJsRuntime},
    // Unavailable or private.
    {"ERROR: [youtube] 1mPS4ivimI4: Video unavailable", tools::YtDlpCause::unavailable},
    {"ERROR: [youtube] abc: Video unavailable. This video is no longer available because the "
     "YouTube account associated with this video has been terminated.",
     tools::YtDlpCause::unavailable},
    {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video",
     tools::YtDlpCause::unavailable},
    {"ERROR: [youtube] abc: Video unavailable. This video has been removed by the uploader",
     tools::YtDlpCause::unavailable},
    {"ERROR: [youtube] abc: The uploader has not made this video available in your country",
     tools::YtDlpCause::unavailable},
    {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for "
     "some users.",
     tools::YtDlpCause::unavailable},
    // Format not available.
    {"ERROR: [youtube] cmfp4cYCeqs: Requested format is not available. Use --list-formats for a "
     "list of available formats",
     tools::YtDlpCause::formatUnavailable},
    // yt-dlp's YouTube support out of date: the formats it lost are its own fault, which a
    // newer yt-dlp fixes (the challenge could not be solved with deno present).
    {"WARNING: [youtube] cmfp4cYCeqs: n challenge solving failed: Some formats may be missing. "
     "Ensure you have a supported JavaScript runtime and challenge solver script distribution "
     "installed.\nWARNING: Only images are available for download. use --list-formats to see "
     "them\nERROR: [youtube] cmfp4cYCeqs: Requested format is not available.",
     tools::YtDlpCause::outOfDate},
    {"WARNING: [youtube] abc: nsig extraction failed: You may experience throttling for some "
     "formats\nERROR: [youtube] abc: Requested format is not available",
     tools::YtDlpCause::outOfDate},
    {"WARNING: [youtube] abc: Signature extraction failed: Some formats may be missing\n"
     "ERROR: [youtube] abc: No video formats found!",
     tools::YtDlpCause::outOfDate},
    {"ERROR: [youtube] abc: Unable to extract Initial JS player signature function name; please "
     "report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
     "appropriate issue template. Confirm you are on the latest version using  yt-dlp -U",
     tools::YtDlpCause::outOfDate},
    {"ERROR: [youtube] abc: Failed to extract any player response; please report this issue on  "
     "https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the appropriate issue template. "
     "Confirm you are on the latest version using  yt-dlp -U",
     tools::YtDlpCause::outOfDate},
    // A refusal or a missing runtime says more than yt-dlp's request to check its version.
    {"ERROR: [youtube] abc: Sign in to confirm you're not a bot. Confirm you are on the latest "
     "version using  yt-dlp -U",
     tools::YtDlpCause::botCheck},
    {"ERROR: Requested format is not available", tools::YtDlpCause::formatUnavailable},
    {"ERROR: [youtube] abc: No video formats found!", tools::YtDlpCause::formatUnavailable},
    // Network.
    {"ERROR: [youtube:search] Unable to download API page: <urlopen error [Errno -3] Temporary "
     "failure in name resolution> (caused by URLError(gaierror(-3, 'Temporary failure in name "
     "resolution')))",
     tools::YtDlpCause::network},
    {"ERROR: [youtube] abc: Unable to download webpage: <urlopen error [WinError 10061] No "
     "connection could be made because the target machine actively refused it>\n"
     "ERROR: Unable to download webpage: <urlopen error [Errno 11001] getaddrinfo failed>",
     tools::YtDlpCause::network},
    {"ERROR: [download] Got error: The read operation timed out", tools::YtDlpCause::network},
    {"ERROR: Unable to download webpage: ('Connection aborted.', ConnectionResetError(104, "
     "'Connection reset by peer'))",
     tools::YtDlpCause::network},
    {"ERROR: Unable to download webpage: HTTPSConnectionPool(host='www.youtube.com', port=443): "
     "Max retries exceeded with url: /watch?v=abc (Caused by ProxyError('Unable to connect to "
     "proxy'))",
     tools::YtDlpCause::network},
    // Other.
    {"ERROR: Postprocessing: audio conversion failed: Error opening output files: Invalid "
     "argument",
     tools::YtDlpCause::other},
    {"ERROR: [generic] 'x' is not a valid URL.", tools::YtDlpCause::other},
    {"", tools::YtDlpCause::other},
};

// Runs the whole table through the classifier. The rows are independent of each other, so a new
// wording needs only a new row, placed next to those with the same cause.
TEST(YtDlpFailure, EachOutputReadsAsItsCause) {
  for (const Case& c : kCases) {
    // Rows have no names, so the output itself is attached to a failure to show which one broke.
    SCOPED_TRACE(c.output);
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run shows every row
    // that a change to the matching has moved to another cause.
    EXPECT_EQ(tools::classifyYtDlpOutput(c.output), c.cause);
  }
}

// Splits the causes into those that count as a refusal by YouTube and those that do not. Both
// lists are written by hand, so a cause added to the enum goes unchecked until it is put in one of
// them.
TEST(YtDlpFailure, OnlyYouTubesRefusalsStopTheRun) {
  // blockedSession stands here although no row of the table yields it: classifying one output is
  // not the only way a cause can arise, and this one must still count as a refusal.
  for (tools::YtDlpCause cause : {tools::YtDlpCause::botCheck, tools::YtDlpCause::rateLimited,
                          tools::YtDlpCause::tooManyRequests, tools::YtDlpCause::blockedSession}) {
    EXPECT_TRUE(tools::isYouTubeRefusal(cause));
    // Each refusal must also come with a hint, so a new refusal needs its own text in
    // ytDlpCauseHint or this line fails.
    EXPECT_FALSE(tools::ytDlpCauseHint(cause).empty());
  }
  // outOfDate has a hint without being a refusal, as the next loop checks. Having a hint therefore
  // cannot be used as the test for a refusal.
  EXPECT_FALSE(tools::ytDlpCauseHint(tools::YtDlpCause::outOfDate).empty());
  // These include failures of a single video, such as unavailable, and failures on this side of
  // the connection, such as network and noJsRuntime. none belongs here too, so an error that
  // carries no yt-dlp cause is not taken for a refusal. Whether these causes have a hint is left
  // open, apart from outOfDate above.
  for (tools::YtDlpCause cause : {tools::YtDlpCause::unavailable, tools::YtDlpCause::noJsRuntime,
                          tools::YtDlpCause::formatUnavailable, tools::YtDlpCause::outOfDate,
                          tools::YtDlpCause::network,
                          tools::YtDlpCause::other, tools::YtDlpCause::none}) {
    EXPECT_FALSE(tools::isYouTubeRefusal(cause));
  }
}

// The answer YouTube gives every video of a blocked session, in whichever apostrophe; no
// answer that names a reason of the video's own, nor the rate limit's own words.
TEST(YtDlpFailure, OnlyTheBareUnavailableAnswerCanMeanABlockedSession) {
  // The same sentence with three apostrophes: U+2019, the ASCII one, and the lone byte 0x92, which
  // is that typographic mark in Windows-1252 and is not valid UTF-8. The match must therefore not
  // depend on the output being well-formed UTF-8.
  for (const char* line : {"ERROR: [youtube] abc: Video unavailable. This content isn\u2019t available.",
                           "ERROR: [youtube] abc: Video unavailable. This content isn't available.",
                           "ERROR: [youtube] abc: Video unavailable. This content isn\x92t available."}) {
    // The line is streamed into the failure message because the loop sets no trace; without it the
    // three variants could not be told apart.
    EXPECT_TRUE(tools::isBlockedSessionAnswer(line)) << line;
  }
  // The third line is the close one: it shares "Video unavailable. This content isn't available"
  // with the accepted answers and differs only in going on with ", try again later" where they end
  // in a full stop. Matching that shared beginning alone would take a rate limit for a blocked
  // session.
  for (const char* line :
       {"ERROR: [youtube] abc: Video unavailable. This video has been removed by the uploader",
        "ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video",
        "ERROR: [youtube] abc: Video unavailable. This content isn't available, try again later. "
        "The current session has been rate-limited by YouTube for up to an hour.",
        "ERROR: [youtube] abc: Requested format is not available"}) {
    EXPECT_FALSE(tools::isBlockedSessionAnswer(line)) << line;
  }
}

// Follows one failure from the process outcome through ytDlpFailure to ytDlpCauseOf: the outer
// message stays the outcome, the chosen line of output becomes the cause beneath it, and the
// classified cause can be read back later.
TEST(YtDlpFailure, TheErrorKeepsTheProcessOutcomeAndNamesYtDlpsLastErrorLine) {
  // The output holds two ERROR lines with a warning between them, a \r\n ending, an indented last
  // error with trailing spaces, and a blank line at the end. Taking the first error, the last
  // line, or an untrimmed line would each give a different text from the one expected below.
  const Error failure = tools::ytDlpFailure(
      Error("exit status 1"),
      "[youtube] abc: Downloading webpage\nERROR: first\r\nWARNING: later\n  ERROR: [youtube] abc: "
      "Video unavailable  \n\n");
  EXPECT_EQ(failure.message(), "exit status 1");
  // ASSERT ends the test here on a null cause, since the next line dereferences it.
  ASSERT_NE(failure.cause(), nullptr);
  // "ERROR: first" is passed over for the later error, and the two spaces on either side of that
  // one are gone.
  EXPECT_EQ(failure.cause()->message(), "ERROR: [youtube] abc: Video unavailable");
  // Callers add their own context with Error::wrap, so the cause has to be found beneath the
  // wrapper and not just on the outermost error.
  EXPECT_EQ(tools::ytDlpCauseOf(Error::wrap("failed to execute yt-dlp: ", failure)),
            tools::YtDlpCause::unavailable);
  // No ERROR line: the last line said; nothing at all: the outcome.
  EXPECT_EQ(tools::ytDlpErrorLine("one\nlast words\n"), "last words");
  // Even without output a cause is attached, so code reading cause() after ytDlpFailure finds the
  // outcome's text there.
  EXPECT_EQ(tools::ytDlpFailure(Error("exit status 9"), "").cause()->message(), "exit status 9");
  // An error that never went through ytDlpFailure gives none, which is distinct from other: that
  // one means yt-dlp's output was read and matched nothing known.
  EXPECT_EQ(tools::ytDlpCauseOf(Error("plain")), tools::YtDlpCause::none);
}

}  // namespace
}  // namespace tunevane
