// Bringing one missing track into the library through yt-dlp.
#pragma once

#include "core/error.h"
#include "library/run_context.h"
#include "library/track.h"
#include "library/track_failure.h"

namespace tunevane {

// Searches a URL when the track has none, then has yt-dlp fetch and convert the audio to
// the track's Path(), with a second format selection when the first fails. A failure's
// error carries its TrackFailure, or RunStopKind::leftForNextRun when the run had stopped.
Status Download(Track& track, const RunContext& context);

}  // namespace tunevane
