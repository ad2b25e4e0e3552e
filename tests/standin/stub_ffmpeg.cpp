// A stand-in for ffmpeg where the real one cannot run: it answers "-version", and a tagging
// call ("-i file:<in> ... file:<out>") copies its input to its output untouched.
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace {

std::string withoutFilePrefix(const std::string& arg) {
  return arg.starts_with("file:") ? arg.substr(5) : arg;
}

std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

}  // namespace

int main() {
  const std::vector<std::string> args = tunevane::testing::ownArguments();
  if (args.size() == 2 && args[1] == "-version") {
    tunevane::testing::writeStdout(
        "ffmpeg version 5.1-stand-in Copyright (c) the stand-in\nbuilt for tests\n");
    return 0;
  }
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    if (args[i] != "-i") continue;
    std::error_code failed;
    std::filesystem::copy_file(pathOf(withoutFilePrefix(args[i + 1])),
                               pathOf(withoutFilePrefix(args.back())),
                               std::filesystem::copy_options::overwrite_existing, failed);
    if (!failed) return 0;
    tunevane::testing::writeStderr("stand-in ffmpeg: " + failed.message() + "\n");
    return 1;
  }
  tunevane::testing::writeStderr("stand-in ffmpeg: only -version and tagging are known\n");
  return 1;
}
