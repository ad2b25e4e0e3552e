#include "library/track.h"

#include "console/log_text.h"
#include "console/logger.h"
#include "core/path.h"
#include "library/file_name.h"
#include "platform/fs.h"

namespace tunevane {

std::string Track::FileName() const {
  std::string file = sanitizeFileName(Name);
  file += '.';
  file += Format;
  return file;
}

std::string Track::Path() const { return joinPath({DirName, FileName()}); }

bool Track::ExistsLocally() const { return CheckFile() != TrackFile::missing; }

namespace {

TrackFile fileAnswer(const std::string& path, const Result<platform::EntryKind>& status) {
  if (!status && status.error().is(ErrorKind::missing)) {
    appLogger().debug().msg(
        std::string("track '").append(logtext::oneLine(path)).append("' does not exist"));
    return TrackFile::missing;
  }
  // Anything there, or an entry we cannot query: downloading over it would not help. Say
  // so, or a track whose file can never be checked (a name too long for the file system)
  // would stay missing without a word.
  if (!status) {
    appLogger().warn().err(status.error()).str("path", path)
        .msg("cannot check the track's file; not downloading it");
    return TrackFile::uncheckable;
  }
  return TrackFile::present;
}

}  // namespace

TrackFile Track::CheckFile() const {
  const std::string path = Path();
  return fileAnswer(path, platform::statPath(path));
}

std::vector<TrackFile> checkTrackFiles(std::span<const std::shared_ptr<Track>> tracks,
                                       const std::string& folder) {
  const platform::FolderStatus status(folder);
  const FolderJoin inFolder(folder);
  std::vector<TrackFile> files;
  files.reserve(tracks.size());
  for (const std::shared_ptr<Track>& track : tracks) {
    if (!track) {
      files.push_back(TrackFile::present);
      continue;
    }
    const std::string path = track->DirName == folder ? inFolder(track->FileName()) : track->Path();
    files.push_back(fileAnswer(path, status.stat(path)));
  }
  return files;
}

}  // namespace tunevane
