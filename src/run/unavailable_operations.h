// The playlist operations of this build: resolving playlists is not part of it yet, so
// every playlist fails to initialise and nothing is scanned, tidied or downloaded.
#pragma once

#include "run/playlist_operations.h"

namespace tunevane {

class UnavailablePlaylistOperations final : public PlaylistOperations {
 public:
  Status init(Playlist& playlist) override;
  bool existsLocally(const Track& track) override;
  std::string path(const Track& track) override;
  void pruneExtraLocalTracks(Playlist& playlist) override;
  Status download(Track& track) override;
};

}  // namespace tunevane
