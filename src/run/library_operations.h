// The playlist operations of a real run: the library's own rules over the run context.
#pragma once

#include "library/run_context.h"
#include "run/playlist_operations.h"

namespace tunevane {

class LibraryOperations final : public PlaylistOperations {
 public:
  explicit LibraryOperations(const RunContext& context) : context_(context) {}

  Status init(Playlist& playlist) override;
  TrackFile checkFile(const Track& track) override;
  std::vector<TrackFile> checkFiles(const Playlist& playlist) override;
  std::string path(const Track& track) override;
  void pruneExtraLocalTracks(Playlist& playlist,
                             std::span<const Playlist* const> sameFolder) override;
  void willDownload(const Track& track) override;
  Status download(Track& track) override;

 private:
  const RunContext& context_;
};

}  // namespace tunevane
