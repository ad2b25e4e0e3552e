// Finding the yt-dlp program once per process.
#pragma once

#include <string>

namespace tunevane {

// The yt-dlp program path every yt-dlp call uses. The first call resolves it; every
// later call returns the same answer without a lookup or a log line. Never fails.
std::string getYtDlpBinaryWithFallback();

}  // namespace tunevane
