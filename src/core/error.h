// Error values: a message plus, optionally, the error it wraps.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace tunevane {

// Classifications that callers branch on; everything else is `other`.
enum class ErrorKind {
  other,
  missing,         // the path (or one of its parents) does not exist
  noSearchResult,  // a track search ran and found nothing
  noAcceptableResult,  // a track search found only results that are not the track's recording
  searchFailed,    // a track search could not be run, or its answer not read
  downloadFailed,  // every download try of a track failed
  moveFailed,      // a finished download could not be moved to the track's path
  held,            // another process holds the lock asked for
  // Why yt-dlp failed, read from what it printed (tools/ytdlp_failure.h). The first three
  // are YouTube's refusals, which stop the run's searches and downloads.
  ytDlpBotCheck,
  ytDlpRateLimited,
  ytDlpTooManyRequests,
  ytDlpUnavailable,
  ytDlpNoJsRuntime,
  ytDlpFormatUnavailable,
  ytDlpNetwork,
  ytDlpOther,
  leftForNextRun,  // not tried: the run stopped at a refusal first
};

class Error {
 public:
  explicit Error(std::string message, ErrorKind kind = ErrorKind::other);

  // An error whose message is `message` and which keeps `cause` (Go's %w).
  Error(std::string message, Error cause, ErrorKind kind = ErrorKind::other);

  // `prefix` followed by the cause's message, keeping the cause.
  static Error wrap(std::string_view prefix, Error cause, ErrorKind kind = ErrorKind::other);

  const std::string& message() const { return message_; }
  ErrorKind kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain has `kind`.
  bool is(ErrorKind kind) const;

 private:
  std::string message_;
  ErrorKind kind_ = ErrorKind::other;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// Success or an error, for operations without a value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorKind kind = ErrorKind::other) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace tunevane
