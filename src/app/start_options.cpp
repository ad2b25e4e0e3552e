#include "app/start_options.h"

#include "app/program.h"
#include "log/log_text.h"
#include "platform/console.h"

namespace tunevane {

StartOptions parseStartOptions(std::span<const std::string> args) {
  bool help = false;
  bool version = false;
  bool preview = false;
  for (const std::string& arg : args) {
    if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--dry-run" || arg == "-n") {
      preview = true;
    } else {
      return {StartAction::unknown, arg};
    }
  }
  if (help) return {StartAction::help, {}};
  if (version) return {StartAction::version, {}};
  return {preview ? StartAction::preview : StartAction::run, {}};
}

std::string usageText() {
  return "Usage: tunevane [--dry-run | -n] [--help] [--version]\n"
         "\n"
         "Started without arguments, tunevane brings the music library in step with the\n"
         "catalogue: it resolves every playlist, downloads the missing tracks with yt-dlp\n"
         "and ffmpeg, tidies each playlist folder, removes the playlist folders the\n"
         "catalogue no longer lists, then waits for Enter.\n"
         "\n"
         "  -n, --dry-run  preview: read everything a run reads and change nothing; report\n"
         "                per playlist the tracks a run would download and the files it\n"
         "                would delete, and the folders it would remove\n"
         "      --help     print this help and exit\n"
         "      --version  print the version and exit\n"
         "\n"
         "The library is /app/playlists when it exists (not on Windows), else the first\n"
         "existing of Desktop/playlists, Music/playlists and Documents/playlists in the\n"
         "home folder, then in the Desktop, Music and Documents folders Windows shows\n"
         "(moved by OneDrive, say); a run makes Desktop/playlists in the home folder when\n"
         "none exists.";
}

std::string unknownArgumentText(std::string_view argument) {
  return "tunevane: unknown argument '" + logtext::oneLine(argument) +
         "'; see 'tunevane --help'";
}

int startProgram(std::span<const std::string> args) {
  const StartOptions options = parseStartOptions(args);
  switch (options.action) {
    case StartAction::help:
      (void)platform::stdoutSink().writeLine(usageText() + "\n");
      return 0;
    case StartAction::version:
      (void)platform::stdoutSink().writeLine("tunevane " + std::string(kProgramVersion) + "\n");
      return 0;
    case StartAction::unknown:
      (void)platform::stderrSink().writeLine(unknownArgumentText(options.unknownArgument) + "\n");
      return 2;
    case StartAction::preview:
      return runProgram(RunMode::preview);
    case StartAction::run:
      break;
  }
  return runProgram(RunMode::sync);
}

}  // namespace tunevane
