#include "tools/ytdlp_failure.h"

#include <array>
#include <utility>

#include "core/unicode_space.h"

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
  ErrorKind cause;
};

// In order of precedence: a rate limit reads "Video unavailable. This content isn't
// available, try again later. The current session has been rate-limited ...", and a
// missing JavaScript runtime ends in "Requested format is not available". The bot check's
// apostrophe is a typographic one, a plain one, or a byte lost to the code page, so it is
// matched without it; "Sign in to confirm your age" is no bot check.
constexpr std::array kPatterns = {
    Pattern{"not a bot", ErrorKind::ytDlpBotCheck},
    Pattern{"rate-limited by youtube", ErrorKind::ytDlpRateLimited},
    Pattern{"content isn't available, try again later", ErrorKind::ytDlpRateLimited},
    Pattern{"content isn’t available, try again later", ErrorKind::ytDlpRateLimited},
    Pattern{"http error 429", ErrorKind::ytDlpTooManyRequests},
    Pattern{"429: too many requests", ErrorKind::ytDlpTooManyRequests},
    Pattern{"too many requests", ErrorKind::ytDlpTooManyRequests},
    Pattern{"no supported javascript runtime", ErrorKind::ytDlpNoJsRuntime},
    Pattern{"javascript runtime could be found", ErrorKind::ytDlpNoJsRuntime},
    Pattern{"js runtimes: none", ErrorKind::ytDlpNoJsRuntime},
    Pattern{"video unavailable", ErrorKind::ytDlpUnavailable},
    Pattern{"video is unavailable", ErrorKind::ytDlpUnavailable},
    Pattern{"video is not available", ErrorKind::ytDlpUnavailable},
    Pattern{"private video", ErrorKind::ytDlpUnavailable},
    Pattern{"video is private", ErrorKind::ytDlpUnavailable},
    Pattern{"has been removed", ErrorKind::ytDlpUnavailable},
    Pattern{"account associated with this video has been terminated", ErrorKind::ytDlpUnavailable},
    Pattern{"not made this video available in your country", ErrorKind::ytDlpUnavailable},
    Pattern{"sign in to confirm your age", ErrorKind::ytDlpUnavailable},
    Pattern{"members-only content", ErrorKind::ytDlpUnavailable},
    Pattern{"requested format is not available", ErrorKind::ytDlpFormatUnavailable},
    Pattern{"no video formats found", ErrorKind::ytDlpFormatUnavailable},
    Pattern{"only images are available for download", ErrorKind::ytDlpFormatUnavailable},
    Pattern{"temporary failure in name resolution", ErrorKind::ytDlpNetwork},
    Pattern{"name or service not known", ErrorKind::ytDlpNetwork},
    Pattern{"getaddrinfo failed", ErrorKind::ytDlpNetwork},
    Pattern{"failed to resolve", ErrorKind::ytDlpNetwork},
    Pattern{"nodename nor servname", ErrorKind::ytDlpNetwork},
    Pattern{"connection refused", ErrorKind::ytDlpNetwork},
    Pattern{"actively refused", ErrorKind::ytDlpNetwork},
    Pattern{"connection reset", ErrorKind::ytDlpNetwork},
    Pattern{"connection aborted", ErrorKind::ytDlpNetwork},
    Pattern{"network is unreachable", ErrorKind::ytDlpNetwork},
    Pattern{"no route to host", ErrorKind::ytDlpNetwork},
    Pattern{"timed out", ErrorKind::ytDlpNetwork},
    Pattern{"remote end closed connection", ErrorKind::ytDlpNetwork},
    Pattern{"unable to connect to proxy", ErrorKind::ytDlpNetwork},
    Pattern{"incompleteread", ErrorKind::ytDlpNetwork},
    Pattern{"max retries exceeded", ErrorKind::ytDlpNetwork},
    Pattern{"[errno 11001]", ErrorKind::ytDlpNetwork},
    Pattern{"urlopen error", ErrorKind::ytDlpNetwork},
};

}  // namespace

ErrorKind classifyYtDlpOutput(std::string_view output) {
  const std::string text = lower(output);
  for (const Pattern& pattern : kPatterns) {
    if (text.find(pattern.text) != std::string::npos) return pattern.cause;
  }
  return ErrorKind::ytDlpOther;
}

bool isYouTubeRefusal(ErrorKind cause) {
  return cause == ErrorKind::ytDlpBotCheck || cause == ErrorKind::ytDlpRateLimited ||
         cause == ErrorKind::ytDlpTooManyRequests;
}

std::string_view ytDlpCauseText(ErrorKind cause) {
  switch (cause) {
    case ErrorKind::ytDlpBotCheck: return "YouTube's bot check";
    case ErrorKind::ytDlpRateLimited: return "YouTube's session rate limit";
    case ErrorKind::ytDlpTooManyRequests: return "YouTube answered too many requests (HTTP 429)";
    case ErrorKind::ytDlpUnavailable: return "video unavailable or private";
    case ErrorKind::ytDlpNoJsRuntime: return "no JavaScript runtime for yt-dlp";
    case ErrorKind::ytDlpFormatUnavailable: return "no audio format available";
    case ErrorKind::ytDlpNetwork: return "network error";
    case ErrorKind::ytDlpOther: return "other yt-dlp error";
    default: return {};
  }
}

std::string_view ytDlpCauseHint(ErrorKind cause) {
  switch (cause) {
    case ErrorKind::ytDlpBotCheck:
      return "YouTube wants a signed-in browser: give yt-dlp your browser's cookies in your "
             "own yt-dlp configuration (for example --cookies-from-browser firefox, see the "
             "README), then run Tunevane again";
    case ErrorKind::ytDlpRateLimited:
    case ErrorKind::ytDlpTooManyRequests:
      return "wait about an hour before the next run; it fetches what is still missing";
    case ErrorKind::ytDlpNoJsRuntime:
      return "install deno, the JavaScript runtime yt-dlp needs for YouTube (on Windows: "
             "winget install -e --id DenoLand.Deno), then run Tunevane again";
    case ErrorKind::ytDlpFormatUnavailable:
      return "update yt-dlp: YouTube changes often, and an old yt-dlp no longer finds its "
             "formats";
    case ErrorKind::ytDlpNetwork:
      return "check the internet connection (and a proxy, if one is set), then run Tunevane "
             "again";
    default: return {};
  }
}

const Error* ytDlpCauseIn(const Error& error) {
  for (const Error* at = &error; at != nullptr; at = at->cause()) {
    if (!ytDlpCauseText(at->kind()).empty()) return at;
  }
  return nullptr;
}

ErrorKind ytDlpCauseOf(const Error& error) {
  const Error* cause = ytDlpCauseIn(error);
  return cause != nullptr ? cause->kind() : ErrorKind::other;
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
