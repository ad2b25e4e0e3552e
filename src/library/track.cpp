#include "library/track.h"

#include "core/path.h"
#include "library/file_name.h"

namespace tunevane {

// Provisional until the track file rules land.
std::string Track::Path() const { return joinPath({DirName, sanitizeFileName(Name) + "." + Format}); }

bool Track::ExistsLocally() const { return true; }

}  // namespace tunevane
