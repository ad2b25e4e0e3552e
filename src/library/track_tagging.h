// Tagging a track's finished download before it moves into the library.
#pragma once

#include <string>

#include "core/error.h"
#include "library/run_context.h"
#include "library/track.h"
#include "tools/ffmpeg_tags.h"

namespace tunevane {

// The tags the track's file gets, by ffmpeg key: MP3 title, artist, album, album artist,
// date, track and disc numbers and ISRC; WAV what its RIFF INFO list carries (title,
// artist, album, date, track). Empty values are left out.
tools::TagList tagsFor(const Track& track);

// The address of the cover the track's tagging asks the run's cover cache for; empty when
// it asks for none (a WAV, no cover, or a run that does not tag).
std::string coverUrlFor(const Track& track, const RunContext& context);

// Writes a tagged copy of `stagedFile` into `stagingFolder` (with the album's cover for an
// MP3, when the run's cover cache has it) and returns its path; the staged file itself is
// left as it is. Fails when ffmpeg cannot run or fails, or its copy cannot be made.
Result<std::string> tagStagedFile(const Track& track, const std::string& stagedFile,
                                  const std::string& stagingFolder, const RunContext& context);

}  // namespace tunevane
