// Where the library lives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"

namespace tunevane {

// The folder that wins over every other choice when it exists, where containers mount
// the library (POSIX only: on Windows it would resolve to a folder at the root of the
// current drive, which any local account may create).
inline constexpr std::string_view kAppPlaylistsDir = "/app/playlists";

// kAppPlaylistsDir where it is a container's folder, else nothing.
std::optional<std::string> containerPlaylistsDir(PathStyle style = nativePathStyle());

// What the platform could tell about where a library may be.
struct LibraryPlaces {
  std::optional<std::string> appDir;      // wins when it exists
  std::optional<std::string> home;        // the user's home folder
  std::vector<std::string> knownFolders;  // the user's Desktop, Music, Documents as the system places them
  std::optional<std::string> executable;  // the running program
};

// The choice itself: `appDir` when it exists; else, with a home directory, the first
// existing of home/Desktop/playlists, home/Music/playlists, home/Documents/playlists;
// else the first existing "playlists" in the known folders; else home/Desktop/playlists
// made anew; without a home, the executable's directory joined with "playlists", made
// anew; failing that too, "playlists" in the current directory. Creating the folder may
// fail unnoticed: later reads and writes report their own errors.
std::string choosePlaylistsBaseDir(const LibraryPlaces& places);

// The library's base directory for this run. Never fails.
std::string getPlaylistsBaseDir();

// The same choice for a preview: a folder that would be made is named, not made.
std::string findPlaylistsBaseDir();

}  // namespace tunevane
