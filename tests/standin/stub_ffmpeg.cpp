// A stand-in for ffmpeg where the real one cannot run: it only answers "-version".
#include <string>
#include <vector>

#include "support/child_process.h"

int main() {
  const std::vector<std::string> args = tunevane::testing::ownArguments();
  if (args.size() == 2 && args[1] == "-version") {
    tunevane::testing::writeStdout(
        "ffmpeg version 5.1-stand-in Copyright (c) the stand-in\nbuilt for tests\n");
    return 0;
  }
  tunevane::testing::writeStderr("stand-in ffmpeg: only -version is known\n");
  return 1;
}
