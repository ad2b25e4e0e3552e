// A front for yt-dlp in offline runs: searches ("ytsearch:...") cannot reach the video
// service, so the front answers them from the stand-in's index; every other call goes to
// the real yt-dlp unchanged.
#pragma once

#include <string>
#include <vector>

#include "core/error.h"

namespace tunevane::standin {

// Writes `dir`/yt-dlp, a shell script that runs `standinProgram` in front mode with the
// index and the real yt-dlp. Put `dir` first on PATH to use it.
Status writeYtDlpFront(const std::string& dir, const std::string& standinProgram,
                       const std::string& indexPath, const std::string& realYtDlp);

// Front mode: `args` are yt-dlp's arguments. Returns the exit code.
int runYtDlpFront(const std::string& indexPath, const std::string& realYtDlp,
                  const std::vector<std::string>& args);

}  // namespace tunevane::standin
