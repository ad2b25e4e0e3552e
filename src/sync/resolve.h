// The first stage of a run: every usable catalogue row resolved by its service, all at
// once, and what its folder holds read. Nothing here changes the library.
#pragma once

#include <cstddef>
#include <vector>

#include "core/error.h"
#include "library/playlist.h"
#include "library/run_context.h"
#include "services/catalogue/playlist_db.h"
#include "sync/sync_plan.h"

namespace tunevane {

// Where the resolving stage gets its answers. Called from every playlist task at once;
// each call touches only the playlist it is given (and reads the file system).
class PlaylistSource {
 public:
  virtual ~PlaylistSource() = default;
  // Resolves the playlist: its type, service name, folder and track list. Success leaves
  // it either ready (Path set) or Private (no Path, no tracks).
  virtual Status resolve(Playlist& playlist) = 0;
  // What the folder of a ready playlist holds: its tracks' files and its entries.
  virtual FolderHoldings read(const Playlist& playlist) = 0;
};

// The services and the library of a real run (and of its preview).
class LibrarySource final : public PlaylistSource {
 public:
  explicit LibrarySource(const RunContext& context) : context_(context) {}
  Status resolve(Playlist& playlist) override;
  FolderHoldings read(const Playlist& playlist) override;

 private:
  const RunContext& context_;
};

struct Resolution {
  std::vector<ResolvedPlaylist> playlists;  // one per usable row, in catalogue order
  std::size_t skippedRows = 0;              // rows of a DJ name that cannot be a folder
};

// Starts one task per usable catalogue row, all at once, and returns once every one has
// ended. Each task logs its own failure; rows of an unusable DJ name are logged and left
// out.
Resolution resolveCatalogue(const PlaylistsByDJ& catalogue, PlaylistSource& source);

}  // namespace tunevane
