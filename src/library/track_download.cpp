#include "library/track_download.h"

#include <string>
#include <vector>

#include "console/log_text.h"
#include "console/logger.h"
#include "core/path.h"
#include "library/file_name.h"
#include "platform/fs.h"
#include "tools/ytdlp.h"

namespace tunevane {

namespace {

// Fills the track's URL from the first search result for its name.
Status searchUrl(Track& track, const RunContext& context) {
  const std::string program = context.ytDlpProgram();
  Result<std::string> output =
      tools::runTrackSearch(*context.processes, program, "ytsearch:" + track.Name);
  if (!output) {
    return fail(Error::wrap("failed to execute yt-dlp: ", output.error(), ErrorKind::searchFailed));
  }
  Result<tools::YTSearchResponse> response = tools::decodeYTSearchResponse(*output);
  if (!response) {
    return fail(Error::wrap("failed to parse JSON: ", response.error(), ErrorKind::searchFailed));
  }
  if (response->Entries.empty()) {
    return fail("no results found for song: " + track.Name, ErrorKind::noSearchResult);
  }
  track.URL = response->Entries.front().Url;
  return {};
}

// One yt-dlp run, both outputs kept apart in memory; a failure is logged with them.
Status attempt(const RunContext& context, const std::string& program,
               std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = context.processes->run(spec);
  if (result.status) return {};
  appLogger().error().err(result.status.error())
      .strs("args", spec.args)
      .str("stdout", result.out)
      .str("stderr", result.err)
      .msg("yt-dlp failed");
  return fail(result.status.error());
}

// yt-dlp converts last, writing the converted file straight at the name it was given: a
// run ended during the conversion would leave a truncated file at the track's path, which
// every later run would take for the track. So yt-dlp works in a folder of the track's own
// beside the file, named as a partial download ("<file>.part", which the folder tidying
// removes with everything in it), and the finished file moves to the track's path once
// yt-dlp has succeeded.
std::string stagingFolderOf(const std::string& path) { return path + ".part"; }

bool moveIntoPlace(const std::string& staged, const std::string& path) {
  if (Status moved = platform::replaceFile(staged, path); !moved) {
    appLogger().error().err(moved.error()).str("path", path)
        .msg("failed to move the finished download to the track's path");
    return false;
  }
  (void)platform::removeTree(stagingFolderOf(path));
  return true;
}

}  // namespace

Status Download(Track& track, const RunContext& context) {
  const std::string path = track.Path();
  if (track.ExistsLocally()) {
    appLogger().debug().msg(std::string("track '")
                                .append(logtext::oneLine(path))
                                .append("' already exists, doing nothing ..."));
    return {};
  }
  appLogger().info().str("path", path).msg("downloading");

  if (track.URL.empty()) {
    if (Status found = searchUrl(track, context); !found) return found;
  }
  appLogger().debug().msg("running command:");
  appLogger().debug().str("url", track.URL).msg("downloading!");

  // The finished file must be exactly Path(): the next run's existence test and the
  // folder tidying look for it there.
  const std::string staged =
      joinPath({stagingFolderOf(path), sanitizeFileName(track.Name) + "." + track.Format});
  (void)platform::createDirectories(stagingFolderOf(path));
  const std::string outputTemplate = tools::outputTemplateFor(staged, track.Format);
  const std::string program = context.ytDlpProgram();

  if (attempt(context, program,
              tools::downloadArguments(tools::kFirstTryFormat, track.Format, outputTemplate,
                                       track.URL)) &&
      moveIntoPlace(staged, path)) {
    appLogger().info().str("path", path).msg("✔ downloaded");
    return {};
  }
  if (attempt(context, program,
              tools::downloadArguments(tools::kSecondTryFormat, track.Format, outputTemplate,
                                       track.URL)) &&
      moveIntoPlace(staged, path)) {
    appLogger().info().str("path", path).msg("✔ downloaded (fallback)");
    return {};
  }
  return fail("failed to download '" + path + "' after all attempts", ErrorKind::downloadFailed);
}

}  // namespace tunevane
