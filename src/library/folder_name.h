// The folder names of playlists, by the two rules that make them: the one for a name its
// service gave and the one for a name the catalogue gave. They differ on purpose (the
// catalogue's drops the blanks at either end of a name that is not Spotify's); the prune
// keeps a folder by the catalogue's rule, so a resolved playlist lands where it looks.
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"

namespace tunevane {

// A Spotify playlist ID is 22 characters long; any other ID names a YouTube playlist.
bool isSpotifyId(std::string_view id);

// The folder name of a playlist that its service (`type`) calls `serviceName`: one path
// element, separators turned into "-"; blanks become "-" in a Spotify name and go from any
// other. On Windows the characters Windows refuses in names become "-" as well.
std::string playlistFolderName(std::string_view serviceName, std::string_view type,
                               PathStyle style = nativePathStyle());

// The folder name that a catalogue row expects for its playlist: the name a resolved
// playlist of that service gets (see playlistFolderName), so that the prune keeps it. On
// Windows the characters Windows refuses in names become "-". Pure; never fails.
std::string sanitizeDBPlaylistName(std::string_view id, std::string_view name,
                                   PathStyle style = nativePathStyle());

}  // namespace tunevane
