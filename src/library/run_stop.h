// The run-wide stop at YouTube's first refusal: once a search or download is refused (a bot
// check, a session rate limit, HTTP 429), no new search or download starts in this run.
// Calls already running end as they will.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/error.h"
#include "services/youtube/ytdlp_failure.h"

namespace tunevane {

// The kind of a search or download that was not tried because the run had stopped: no
// failure, the next run tries it.
enum class RunStopKind { leftForNextRun };

template <>
inline constexpr bool isErrorKind<RunStopKind> = true;

class RunStop {
 public:
  // Stops the run for `cause`, with yt-dlp's error line. Only the first call counts.
  void stop(tools::YtDlpCause cause, const std::string& errorLine) {
    std::lock_guard lock(mutex_);
    if (stopped_.load(std::memory_order_relaxed)) return;
    cause_ = cause;
    errorLine_ = errorLine;
    stopped_.store(true, std::memory_order_release);
  }

  bool stopped() const { return stopped_.load(std::memory_order_acquire); }

  // The first refusal's cause and error line; meaningful once stopped().
  tools::YtDlpCause cause() const {
    std::lock_guard lock(mutex_);
    return cause_;
  }
  std::string errorLine() const {
    std::lock_guard lock(mutex_);
    return errorLine_;
  }

 private:
  mutable std::mutex mutex_;
  std::atomic<bool> stopped_{false};
  tools::YtDlpCause cause_ = tools::YtDlpCause::none;
  std::string errorLine_;
};

}  // namespace tunevane
