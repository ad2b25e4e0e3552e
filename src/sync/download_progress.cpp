#include "sync/download_progress.h"

namespace tunevane {

std::string downloadProgressText(std::size_t downloaded, std::size_t total, std::size_t failed) {
  return "Tunevane — " + std::to_string(downloaded) + " of " + std::to_string(total) +
         " downloaded, " + std::to_string(failed) + " failed";
}

DownloadProgress::DownloadProgress(std::size_t total, const ProgressTitle& title)
    : title_(title), total_(total) {
  if (total_ == 0 || !title_.show) return;
  title_.show(downloadProgressText(0, total_, 0));
  shown_ = true;
}

DownloadProgress::~DownloadProgress() {
  if (shown_ && title_.restore) title_.restore();
}

void DownloadProgress::finished(bool downloaded) {
  // Under the lock, so that a later state never gives way to an earlier one.
  std::lock_guard lock(mutex_);
  ++(downloaded ? downloaded_ : failed_);
  if (shown_) title_.show(downloadProgressText(downloaded_, total_, failed_));
}

}  // namespace tunevane
