#include "platform/known_folders.h"

namespace tunevane::platform {

// The folders below the home folder are the only places POSIX has for them.
std::vector<std::string> userKnownFolders() { return {}; }

}  // namespace tunevane::platform
