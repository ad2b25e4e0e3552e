#include "tools/ytdlp.h"

namespace tunevane::tools {

// Provisional until the track calls land.
Result<YTSearchResponse> decodeYTSearchResponse(std::string_view) {
  return fail("yt-dlp searches are not available in this build");
}

}  // namespace tunevane::tools
