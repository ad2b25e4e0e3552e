#include "library/track.h"

#include "console/log_text.h"
#include "console/logger.h"
#include "core/path.h"
#include "library/file_name.h"
#include "platform/fs.h"

namespace tunevane {

std::string Track::Path() const {
  std::string file = sanitizeFileName(Name);
  file += '.';
  file += Format;
  return joinPath({DirName, file});
}

bool Track::ExistsLocally() const { return CheckFile() != TrackFile::missing; }

TrackFile Track::CheckFile() const {
  const std::string path = Path();
  Result<platform::EntryKind> status = platform::statPath(path);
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

}  // namespace tunevane
