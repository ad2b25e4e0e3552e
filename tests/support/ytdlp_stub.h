// A stand-in for yt-dlp, and for ffmpeg where it tags a download: a process runner that
// answers in the test's own process. The test says what each kind of call answers; the
// stub records every call's arguments, answers so, and leaves the files yt-dlp would.
// Tests of what the program decides from yt-dlp's answers hand it over as the run's
// process runner; how a real child is started and read is the process tests' part, and
// whole runs with the real tools are the end-to-end tests'.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"

namespace tunevane::testing {

class YtDlpStub final : public platform::ProcessRunner {
 public:
  YtDlpStub() = default;
  YtDlpStub(const YtDlpStub&) = delete;
  YtDlpStub& operator=(const YtDlpStub&) = delete;

  // The program path to hand over as yt-dlp (or as ffmpeg). Any other program cannot be
  // started through the stub.
  std::string program() const;

  // What a call answers. `kind` is "title" (a call with --print), "search" (a call with
  // -J for a "ytsearch...:" text), "listing" (another call with -J), "first" or "second"
  // (a download try, by its format selection), "tagging" (called as ffmpeg to tag a file) or
  // "other". Unset: no output and exit status 0.
  void answer(const std::string& kind, const std::string& out, int exitCode = 0,
              const std::string& err = "");

  // A download try of this kind ("first" or "second") that exits with status 0 writes no
  // file; otherwise it leaves its converted file where the output template says. A
  // template yt-dlp would refuse (a "%" that starts no field) fails the try.
  void leaveNoFile(const std::string& kind);

  // A download try of this kind that fails still leaves a file where the output template
  // says ("cut-off audio"), as a yt-dlp run that breaks off in its conversion does.
  void leaveFileOnFailure(const std::string& kind);

  // A download try that ends well writes this line where its "--print-to-file" says, as
  // yt-dlp reports the stream it took. Unset: no report.
  void reportStream(const std::string& line);

  // Called as ffmpeg for tagging (a call with -map_metadata), ends well having written an
  // empty file where its last argument ("file:<path>") says.
  void leaveEmptyTaggedFile();

  // Every call's arguments so far, in order.
  std::vector<std::vector<std::string>> calls() const;

  // Every file a download try wrote so far, in order.
  std::vector<std::string> writtenFiles() const;

  platform::ProcessResult run(const platform::ProcessSpec& spec) override;

 private:
  struct Answer {
    std::string out;
    std::string err;
    int exitCode = 0;
  };

  mutable std::mutex mutex_;  // calls may come from several workers at once
  std::map<std::string, Answer> answers_;
  std::set<std::string> noFile_;
  std::set<std::string> fileOnFailure_;
  bool emptyTaggedFile_ = false;
  std::string streamReport_;
  std::vector<std::vector<std::string>> calls_;
  std::vector<std::string> written_;
};

}  // namespace tunevane::testing
