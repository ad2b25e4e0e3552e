#include "library/playlist_ops.h"

namespace tunevane {

// Provisional until folder tidying lands.
void pruneExtraLocalTracks(Playlist&) {}

}  // namespace tunevane
