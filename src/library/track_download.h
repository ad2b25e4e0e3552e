// Bringing one missing track into the library through yt-dlp.
#pragma once

#include "core/error.h"
#include "library/run_context.h"
#include "library/track.h"

namespace tunevane {

// Searches a URL when the track has none, then has yt-dlp fetch and convert the audio to
// the track's Path(), with a second format selection when the first fails.
Status Download(Track& track, const RunContext& context);

}  // namespace tunevane
