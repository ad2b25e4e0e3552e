#include "library/track_download.h"

namespace tunevane {

// Provisional until downloads land.
Status Download(Track&, const RunContext&) {
  return fail("downloading tracks is not available in this build");
}

}  // namespace tunevane
