// The root of the library: one folder per DJ, in it one folder per playlist.
#pragma once

#include <string>

namespace tunevane {

// Fixed on the main thread during start-up, before any task starts; only read afterwards.
extern std::string playlistsBaseDir;

}  // namespace tunevane
