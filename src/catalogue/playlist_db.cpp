#include "catalogue/playlist_db.h"

namespace tunevane {

PlaylistsByDJ playlistsByDJ;

}  // namespace tunevane
