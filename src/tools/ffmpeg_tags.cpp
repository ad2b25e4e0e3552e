#include "tools/ffmpeg_tags.h"

#include "core/unicode_space.h"

namespace tunevane::tools {

std::vector<std::string> tagArguments(const TagJob& job) {
  const bool mp3 = job.format == "mp3";
  const bool withCover = mp3 && !job.cover.empty();
  std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error", "-y",
                                   "-i", "file:" + job.input};
  if (withCover) {
    // Read by its bytes, never by its name, and copied as they are.
    args.insert(args.end(), {"-f", "image2pipe", "-i", "file:" + job.cover});
  }
  args.insert(args.end(), {"-map", "0:a"});
  if (withCover) args.insert(args.end(), {"-map", "1:0"});
  if (mp3) {
    args.insert(args.end(), {"-c", "copy"});
  } else {
    // Unchanged when yt-dlp's conversion made it plain already (the same options).
    for (std::string_view option : kCdjWavOutputOptions) args.emplace_back(option);
  }
  // The source's own tags would mix with ours.
  args.insert(args.end(), {"-map_metadata", "-1"});
  for (const auto& [key, value] : job.tags) {
    args.push_back("-metadata");
    args.push_back(key + "=" + value);
  }
  if (mp3) {
    args.insert(args.end(), {"-id3v2_version", "3", "-write_id3v1", "0"});
  }
  if (withCover) {
    args.insert(args.end(), {"-metadata:s:v", "title=Album cover", "-metadata:s:v",
                             "comment=Cover (front)", "-disposition:v", "attached_pic"});
  }
  args.insert(args.end(), {"-f", mp3 ? "mp3" : "wav", "file:" + job.output});
  return args;
}

Status writeTags(platform::ProcessRunner& runner, const std::string& program, const TagJob& job) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = tagArguments(job);
  spec.workingDir = job.workingDir;
  spec.stdoutMode = platform::StreamMode::discard;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = runner.run(spec);
  if (result.status) return {};
  std::string_view said = trimUnicodeSpace(result.err);
  if (const size_t lastBreak = said.find_last_of('\n'); lastBreak != std::string_view::npos) {
    said = trimUnicodeSpace(said.substr(lastBreak + 1));
  }
  if (said.empty()) return fail(Error::wrap("ffmpeg: ", result.status.error()));
  return fail(Error("ffmpeg: " + result.status.error().message() + ": " + std::string(said),
                    result.status.error()));
}

}  // namespace tunevane::tools
