#include "library/track.h"

#include "console/logger.h"
#include "core/path.h"
#include "library/file_name.h"
#include "platform/fs.h"

namespace tunevane {

std::string Track::Path() const {
  return joinPath({DirName, sanitizeFileName(Name) + "." + Format});
}

bool Track::ExistsLocally() const {
  const std::string path = Path();
  Result<platform::EntryKind> status = platform::statPath(path);
  if (!status && status.error().is(ErrorKind::missing)) {
    appLogger().debug().msg("track '" + path + "' does not exist");
    return false;
  }
  // Anything there, or an entry we cannot query: downloading over it would not help.
  return true;
}

}  // namespace tunevane
