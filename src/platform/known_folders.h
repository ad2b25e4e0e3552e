// The user's own folders as the system places them.
#pragma once

#include <string>
#include <vector>

namespace tunevane::platform {

// The current user's Desktop, Music and Documents folders, in that order, where the system
// keeps them: on Windows the known folders, which folder backup (OneDrive) may have moved
// out of the profile folder. Those the system cannot name are left out; empty where the
// system has no such folders of its own (POSIX).
std::vector<std::string> userKnownFolders();

}  // namespace tunevane::platform
