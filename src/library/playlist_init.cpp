#include "library/playlist_ops.h"

namespace tunevane {

// Provisional until playlist resolution lands.
Status Init(Playlist&, const RunContext&) {
  return fail("resolving playlists is not available in this build");
}

}  // namespace tunevane
