// Where the library lives.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tunevane {

// The folder that wins over every other choice when it exists.
inline constexpr std::string_view kAppPlaylistsDir = "/app/playlists";

// The choice itself, given what the platform could tell: `appDir` when it exists; else,
// with a home directory, the first existing of home/Desktop/playlists,
// home/Music/playlists, home/Documents/playlists, or else home/Desktop/playlists made
// anew; without one, the executable's directory joined with "playlists", made anew;
// failing that too, "playlists" in the current directory. Creating the folder may fail
// unnoticed: later reads and writes report their own errors.
std::string choosePlaylistsBaseDir(const std::string& appDir,
                                   const std::optional<std::string>& home,
                                   const std::optional<std::string>& executable);

// The library's base directory for this run. Never fails.
std::string getPlaylistsBaseDir();

// The same choice for a preview: a folder that would be made is named, not made.
std::string findPlaylistsBaseDir();

}  // namespace tunevane
