// Relating the catalogue to the playlist folders under the library's base directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/playlist_db.h"
#include "core/path.h"
#include "library/folder_name.h"

namespace tunevane {

// A playlist folder of a catalogue DJ that the catalogue no longer lists.
struct OrphanFolder {
  std::string dj;    // the DJ folder's name
  std::string name;  // the playlist folder's name
  std::string path;  // the playlist folder
};

// True when a DJ name from the catalogue can be a folder of its own directly under the
// base directory: one plain path element. Rows of any other DJ are left out of the run.
bool isUsableDJName(std::string_view dj, PathStyle style = nativePathStyle());

// Logs where each catalogue playlist's folder is expected, under `baseDir`.
void logExpectedPlaylists(const PlaylistsByDJ& catalogue, const std::string& baseDir);

// Removes the playlist folders under `baseDir` of catalogue DJs that the catalogue no
// longer lists. Only two levels are looked at; links and junctions are never treated as
// folders. A folder is matched to a catalogue name the way the file system resolves names
// (`style`: exactly on POSIX; on Windows without letter case and trailing dots and
// blanks), so a folder that a catalogue playlist resolves to is never removed. Every
// outcome is logged; nothing here fails the run.
void pruneOrphanPlaylistsByDB(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                              PathStyle style = nativePathStyle());

// The folders pruneOrphanPlaylistsByDB would remove, found the same way and in the same
// order; removes nothing. Reading failures and skipped DJs are logged as the prune logs them.
std::vector<OrphanFolder> findOrphanPlaylists(const PlaylistsByDJ& catalogue,
                                              const std::string& baseDir,
                                              PathStyle style = nativePathStyle());

}  // namespace tunevane
