// The end of a run: the playlist folders of catalogue DJs that the catalogue no longer
// lists are removed. What the library holds is read once; which folders go is decided
// from that reading alone, in the order the removals and their log lines come.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/path.h"
#include "platform/fs.h"
#include "services/catalogue/playlist_db.h"

namespace tunevane {

// A playlist folder of a catalogue DJ that the catalogue no longer lists.
struct OrphanFolder {
  std::string dj;    // the DJ folder's name
  std::string name;  // the playlist folder's name
  std::string path;  // the playlist folder
};

// The library's two levels as they were read: the base directory's entries and, for each
// DJ folder the catalogue names, that folder's entries. Links and junctions are entries of
// their own kind, never folders.
struct LibraryListing {
  Result<std::vector<platform::DirEntry>> base = std::vector<platform::DirEntry>{};
  std::map<std::string, Result<std::vector<platform::DirEntry>>> djFolders;  // by entry name
};

// One step of the prune, in the order it is taken.
struct PruneStep {
  enum class Kind {
    unreadableBase,  // the base directory could not be read: the prune ends
    unreadableDJ,    // one DJ folder could not be read: it is passed over
    unknownDJ,       // a folder of a DJ with no catalogue playlist: kept, for safety
    keep,            // a playlist folder the catalogue lists
    remove,          // a playlist folder it does not list
  };
  Kind kind = Kind::keep;
  OrphanFolder folder;  // dir: the folder read or acted on; for unknownDJ, dj alone
  std::optional<Error> error;
};

// Logs where each catalogue playlist's folder is expected, under `baseDir`.
void logExpectedPlaylists(const PlaylistsByDJ& catalogue, const std::string& baseDir);

// Reads the base directory and each of its folders that a catalogue DJ resolves to.
LibraryListing readLibrary(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                           PathStyle style = nativePathStyle());

// Adds `folder`, a playlist folder `dj`/`name` under the base directory that a run makes,
// to the listing where it is not there yet, so that the steps planned from the listing are
// those of the library the run leaves.
void addPlannedFolder(LibraryListing& listing, const std::string& dj, const std::string& name,
                      PathStyle style = nativePathStyle());

// The steps of the prune. Only two levels are looked at. A folder is matched to a
// catalogue name the way the file system resolves names (`style`: exactly on POSIX; on
// Windows without letter case and trailing dots and blanks), so a folder that a catalogue
// playlist resolves to is never removed. Pure.
std::vector<PruneStep> planPrune(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                                 const LibraryListing& listing,
                                 PathStyle style = nativePathStyle());

// Logs what a step reads or keeps, as the prune logs it; nothing for a removal.
void logPruneStep(const PruneStep& step);

// Removes an orphan folder, logging the outcome.
void removeOrphanFolder(const OrphanFolder& orphan);

}  // namespace tunevane
