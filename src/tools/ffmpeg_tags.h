// Writing tags into a finished download with ffmpeg, the audio copied as it is.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/process.h"

namespace tunevane::tools {

// ffmpeg metadata keys and their values, in the order they are written.
using TagList = std::vector<std::pair<std::string, std::string>>;

struct TagJob {
  std::string input;    // a file this program made (the staging folder's download)
  std::string cover;    // a JPEG or PNG file this program wrote; empty: no cover
  std::string output;   // where the tagged copy goes
  std::string format;   // "mp3" or "wav": the container written
  TagList tags;
  std::string workingDir;  // ffmpeg's working folder: ours, never the launch folder
};

// The arguments that tag `job`: MP3 as ID3v2.3 with the cover as its front-cover picture,
// WAV as a RIFF INFO list (no picture). Every value is the argument after its own
// "-metadata" ("key=value"), so no value can become an option, and every path is given
// as "file:<path>", so no name can be read as another protocol or an option.
std::vector<std::string> tagArguments(const TagJob& job);

// Runs ffmpeg with tagArguments; a failure names how ffmpeg ended and its last words.
Status writeTags(platform::ProcessRunner& runner, const std::string& program, const TagJob& job);

}  // namespace tunevane::tools
