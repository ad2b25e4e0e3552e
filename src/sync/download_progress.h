// Progress of the download phase, shown in the console window's title while it runs.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tunevane {

// Where the progress goes: the console title in a real run. Either may be empty.
struct ProgressTitle {
  std::function<void(std::string_view)> show;
  std::function<void()> restore;  // puts back the title the console had before
};

// "Tunevane — 120 of 2000 downloaded, 3 failed"
std::string downloadProgressText(std::size_t downloaded, std::size_t total, std::size_t failed);

// Counts finished downloads from every worker at once and shows each new state. Shows
// nothing for a run without downloads; restores the title when it goes.
class DownloadProgress {
 public:
  DownloadProgress(std::size_t total, const ProgressTitle& title);
  ~DownloadProgress();
  DownloadProgress(const DownloadProgress&) = delete;
  DownloadProgress& operator=(const DownloadProgress&) = delete;

  void finished(bool downloaded);

 private:
  std::mutex mutex_;
  const ProgressTitle& title_;
  std::size_t total_;
  std::size_t downloaded_ = 0;
  std::size_t failed_ = 0;
  bool shown_ = false;
};

}  // namespace tunevane
