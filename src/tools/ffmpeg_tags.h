// Writing tags into a finished download with ffmpeg: an MP3's audio copied as it is, a
// WAV's made plain 16-bit PCM.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "platform/process.h"

namespace tunevane::tools {

// The ffmpeg output options of every WAV the program writes: 16-bit PCM, stereo or mono,
// at most 48 kHz (the nearest rate of the list; a source rate in it is kept). Players
// such as many CDJs refuse WAVE_FORMAT_EXTENSIBLE, which ffmpeg writes for more bits,
// more channels or a higher rate. No option holds a blank: yt-dlp splits them at blanks.
inline constexpr std::array<std::string_view, 4> kCdjWavOutputOptions = {
    "-c:a", "pcm_s16le", "-af",
    "aformat=sample_fmts=s16:sample_rates=48000|44100|32000|24000|22050|16000|12000|11025|"
    "8000:channel_layouts=stereo|mono"};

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
// its audio copied as it is; WAV as a RIFF INFO list (no picture), its audio written with
// kCdjWavOutputOptions. Every value is the argument after its own "-metadata"
// ("key=value"), so no value can become an option, and every path is given as
// "file:<path>", so no name can be read as another protocol or an option.
std::vector<std::string> tagArguments(const TagJob& job);

// Runs ffmpeg with tagArguments; a failure names how ffmpeg ended and its last words.
Status writeTags(platform::ProcessRunner& runner, const std::string& program, const TagJob& job);

}  // namespace tunevane::tools
