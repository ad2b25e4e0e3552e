// A stand-in for yt-dlp: the test program itself, re-run as the child. The parent says
// what each kind of call answers; the child records its arguments and answers so.
//
// A test program that uses it calls actAsYtDlpStubIfAsked() from a static initializer,
// so a child never reaches the test runner.
#pragma once

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::testing {

// Parent side. While the object lives, every child started from the test program acts
// as the stub (the choice travels in the environment).
class YtDlpStub {
 public:
  YtDlpStub();
  YtDlpStub(const YtDlpStub&) = delete;
  YtDlpStub& operator=(const YtDlpStub&) = delete;

  // The program path to hand over as yt-dlp.
  std::string program() const;

  // What a call answers. `kind` is "title" (a call with --print), "search" (a call with
  // -J for a "ytsearch...:" text), "listing" (another call with -J), "first" or "second"
  // (a download try, by its format selection), "tagging" (called as ffmpeg to tag a file) or
  // "other". Unset: no output and exit
  // status 0.
  void answer(const std::string& kind, const std::string& out, int exitCode = 0,
              const std::string& err = "");

  // A download try of this kind ("first" or "second") that exits with status 0 writes no
  // file; otherwise it leaves its converted file where the output template says. A
  // template yt-dlp would refuse (a "%" that starts no field) fails the try.
  void leaveNoFile(const std::string& kind);

  // A download try of this kind that fails still leaves a file where the output template
  // says ("cut-off audio"), as a yt-dlp run that breaks off in its conversion does.
  void leaveFileOnFailure(const std::string& kind);

  // Called as ffmpeg for tagging (a call with -map_metadata), ends well having written an
  // empty file where its last argument ("file:<path>") says.
  void leaveEmptyTaggedFile();

  // Every call's arguments so far, in order.
  std::vector<std::vector<std::string>> calls() const;

  // Every file a download try wrote so far, in order.
  std::vector<std::string> writtenFiles() const;

 private:
  TempDir dir_;
  ScopedEnv env_;
};

// Child side: when the environment asks for the stub, answer and end the process.
// Returns false otherwise.
bool actAsYtDlpStubIfAsked();

}  // namespace tunevane::testing
