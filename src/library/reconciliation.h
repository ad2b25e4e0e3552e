// The folder names the catalogue's rows stand for under the library's base directory.
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"

namespace tunevane {

// The folder name that a catalogue row expects for its playlist: the name a resolved
// playlist of that service gets (see playlistFolderName), so that the prune keeps it. On
// Windows the characters Windows refuses in names become "-". Pure; never fails.
std::string sanitizeDBPlaylistName(std::string_view id, std::string_view name,
                                   PathStyle style = nativePathStyle());

// True when a DJ name from the catalogue can be a folder of its own directly under the
// base directory: one plain path element. Rows of any other DJ are left out of the run.
bool isUsableDJName(std::string_view dj, PathStyle style = nativePathStyle());

}  // namespace tunevane
