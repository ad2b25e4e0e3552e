#include "services/youtube/ytdlp_failure.h"

#include <array>
#include <utility>

#include "core/unicode_space.h"
#include "platform/tool_platform.h"

namespace tunevane::tools {

namespace {

// ASCII lower case: the texts matched are English, and YouTube's own sentences vary in
// letter case between versions ("Video unavailable", "This video is unavailable").
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

struct Pattern {
  std::string_view text;  // lower case
  YtDlpCause cause;
};

// In order of precedence: a rate limit reads "Video unavailable. This content isn't
// available, try again later. The current session has been rate-limited ...", and a
// missing JavaScript runtime ends in "Requested format is not available". The bot check's
// apostrophe is a typographic one, a plain one, or a byte lost to the code page, so it is
// matched without it; "Sign in to confirm your age" is no bot check.
constexpr std::array kPatterns = {
    Pattern{"not a bot", YtDlpCause::botCheck},
    Pattern{"rate-limited by youtube", YtDlpCause::rateLimited},
    Pattern{"content isn't available, try again later", YtDlpCause::rateLimited},
    Pattern{"content isn’t available, try again later", YtDlpCause::rateLimited},
    Pattern{"http error 429", YtDlpCause::tooManyRequests},
    Pattern{"429: too many requests", YtDlpCause::tooManyRequests},
    Pattern{"too many requests", YtDlpCause::tooManyRequests},
    Pattern{"no supported javascript runtime", YtDlpCause::noJsRuntime},
    Pattern{"javascript runtime could be found", YtDlpCause::noJsRuntime},
    Pattern{"js runtimes: none", YtDlpCause::noJsRuntime},
    Pattern{"video unavailable", YtDlpCause::unavailable},
    Pattern{"video is unavailable", YtDlpCause::unavailable},
    Pattern{"video is not available", YtDlpCause::unavailable},
    Pattern{"private video", YtDlpCause::unavailable},
    Pattern{"video is private", YtDlpCause::unavailable},
    Pattern{"has been removed", YtDlpCause::unavailable},
    Pattern{"account associated with this video has been terminated", YtDlpCause::unavailable},
    Pattern{"not made this video available in your country", YtDlpCause::unavailable},
    Pattern{"sign in to confirm your age", YtDlpCause::unavailable},
    Pattern{"members-only content", YtDlpCause::unavailable},
    // yt-dlp's own words when YouTube changed what it reads: the player's signature or
    // n-parameter code, or its player response. These come before "Requested format is not
    // available", which such a failure often ends in.
    Pattern{"signature extraction failed", YtDlpCause::outOfDate},
    Pattern{"signature function", YtDlpCause::outOfDate},
    Pattern{"nsig extraction failed", YtDlpCause::outOfDate},
    Pattern{"n challenge solving failed", YtDlpCause::outOfDate},
    Pattern{"failed to extract any player response", YtDlpCause::outOfDate},
    Pattern{"unable to extract initial player response", YtDlpCause::outOfDate},
    Pattern{"requested format is not available", YtDlpCause::formatUnavailable},
    Pattern{"no video formats found", YtDlpCause::formatUnavailable},
    Pattern{"only images are available for download", YtDlpCause::formatUnavailable},
    Pattern{"temporary failure in name resolution", YtDlpCause::network},
    Pattern{"name or service not known", YtDlpCause::network},
    Pattern{"getaddrinfo failed", YtDlpCause::network},
    Pattern{"failed to resolve", YtDlpCause::network},
    Pattern{"nodename nor servname", YtDlpCause::network},
    Pattern{"connection refused", YtDlpCause::network},
    Pattern{"actively refused", YtDlpCause::network},
    Pattern{"connection reset", YtDlpCause::network},
    Pattern{"connection aborted", YtDlpCause::network},
    Pattern{"network is unreachable", YtDlpCause::network},
    Pattern{"no route to host", YtDlpCause::network},
    Pattern{"timed out", YtDlpCause::network},
    Pattern{"remote end closed connection", YtDlpCause::network},
    Pattern{"unable to connect to proxy", YtDlpCause::network},
    Pattern{"incompleteread", YtDlpCause::network},
    Pattern{"max retries exceeded", YtDlpCause::network},
    Pattern{"[errno 11001]", YtDlpCause::network},
    Pattern{"urlopen error", YtDlpCause::network},
    // yt-dlp's request to report a fault it did not expect, which it asks to check on the
    // latest version first.
    Pattern{"confirm you are on the latest version", YtDlpCause::outOfDate},
};

}  // namespace

YtDlpCause classifyYtDlpOutput(std::string_view output) {
  const std::string text = lower(output);
  for (const Pattern& pattern : kPatterns) {
    if (text.find(pattern.text) != std::string::npos) return pattern.cause;
  }
  return YtDlpCause::other;
}

bool isYouTubeRefusal(YtDlpCause cause) {
  return cause == YtDlpCause::botCheck || cause == YtDlpCause::rateLimited ||
         cause == YtDlpCause::tooManyRequests || cause == YtDlpCause::blockedSession;
}

bool isBlockedSessionAnswer(std::string_view errorLine) {
  if (classifyYtDlpOutput(errorLine) != YtDlpCause::unavailable) return false;
  // The apostrophe is a typographic one, a plain one, or a byte lost to the code page.
  const std::string text = lower(errorLine);
  const std::size_t at = text.find("video unavailable. this content isn");
  return at != std::string::npos && text.find("t available", at) != std::string::npos;
}

std::string_view ytDlpCauseText(YtDlpCause cause) {
  switch (cause) {
    case YtDlpCause::botCheck: return "YouTube's bot check";
    case YtDlpCause::rateLimited: return "YouTube's session rate limit";
    case YtDlpCause::tooManyRequests: return "YouTube answered too many requests (HTTP 429)";
    case YtDlpCause::blockedSession:
      return "video unavailable for several videos in a row: YouTube blocks the session";
    case YtDlpCause::unavailable: return "video unavailable or private";
    case YtDlpCause::noJsRuntime: return "no JavaScript runtime for yt-dlp";
    case YtDlpCause::formatUnavailable: return "no audio format available";
    case YtDlpCause::outOfDate: return "yt-dlp's YouTube support is out of date";
    case YtDlpCause::network: return "network error";
    case YtDlpCause::other: return "other yt-dlp error";
    case YtDlpCause::none: break;
  }
  return {};
}

std::string_view ytDlpCauseHint(YtDlpCause cause) {
  switch (cause) {
    case YtDlpCause::botCheck:
      return "YouTube wants a signed-in browser: give yt-dlp your browser's cookies in your "
             "own yt-dlp configuration (for example --cookies-from-browser firefox, see the "
             "README), then run Tunevane again";
    case YtDlpCause::rateLimited:
    case YtDlpCause::tooManyRequests:
    case YtDlpCause::blockedSession:
      return "wait about an hour before the next run; it fetches what is still missing";
    case YtDlpCause::noJsRuntime:
      return "install deno, the JavaScript runtime yt-dlp needs for YouTube (on Windows: "
             "winget install -e --id DenoLand.Deno), then run Tunevane again";
    case YtDlpCause::formatUnavailable:
      return "update yt-dlp: YouTube changes often, and an old yt-dlp no longer finds its "
             "formats";
    case YtDlpCause::outOfDate:
      return platform::nativeToolPlatform().windowsTools
                 ? "the next run upgrades yt-dlp before its first search (where it came from "
                   "winget or is yt-dlp's own program; otherwise update it the way it was "
                   "installed), then fetches what is still missing"
                 : "update yt-dlp with the package manager it came from, or with pip: python3 "
                   "-m pip install -U yt-dlp; then run Tunevane again";
    case YtDlpCause::network:
      return "check the internet connection (and a proxy, if one is set), then run Tunevane "
             "again";
    default: return {};
  }
}

const Error* ytDlpCauseIn(const Error& error) { return error.find<YtDlpCause>(); }

YtDlpCause ytDlpCauseOf(const Error& error) {
  const Error* cause = ytDlpCauseIn(error);
  return cause != nullptr ? *cause->kind().as<YtDlpCause>() : YtDlpCause::none;
}

std::string ytDlpErrorLine(std::string_view output) {
  std::string_view found;
  std::string_view lastLine;
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = trimUnicodeSpace(output.substr(0, end));
    if (!line.empty()) lastLine = line;
    if (line.starts_with("ERROR:")) found = line;
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return std::string(found.empty() ? lastLine : found);
}

Error ytDlpFailure(const Error& outcome, std::string_view output) {
  std::string line = ytDlpErrorLine(output);
  if (line.empty()) line = outcome.message();
  return Error(outcome.message(), Error(std::move(line), classifyYtDlpOutput(output)),
               outcome.kind());
}

}  // namespace tunevane::tools
