// Runs a real tool (ffprobe, ffmpeg, yt-dlp) to its end for a test, both outputs kept.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/process.h"

namespace tunevane::testing {

inline platform::ProcessResult runTool(const std::string& program, std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  return platform::systemProcessRunner().run(spec);
}

}  // namespace tunevane::testing
