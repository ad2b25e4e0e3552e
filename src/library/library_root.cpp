#include "library/library_root.h"

namespace tunevane {

std::string playlistsBaseDir;

}  // namespace tunevane
