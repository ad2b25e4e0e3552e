// A stand-in yt-dlp for download tests: this test program, re-run as the child. The test
// says what the search and each download try answer; the child records its arguments and
// answers so. It acts only while a DownloadStub lives (the choice travels in the
// environment), before any test runs.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::testing {

class DownloadStub {
 public:
  DownloadStub();
  DownloadStub(const DownloadStub&) = delete;
  DownloadStub& operator=(const DownloadStub&) = delete;

  // The program path to hand over as yt-dlp.
  std::string program() const;

  // What a call answers: `kind` is "search" (a call with -J), "first" or "second" (the
  // download try by its format selection). Unset: no output and exit status 0.
  void answer(const std::string& kind, int exitCode, const std::string& out = "",
              const std::string& err = "");

  // Every call's arguments so far, in order.
  std::vector<std::vector<std::string>> calls() const;

 private:
  TempDir dir_;
  ScopedEnv env_;
};

}  // namespace tunevane::testing
