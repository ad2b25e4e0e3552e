#include "tools/ytdlp_locator.h"

namespace tunevane {

// Provisional: the bare name, found on PATH as each child starts.
std::string getYtDlpBinaryWithFallback() { return "yt-dlp"; }

}  // namespace tunevane
