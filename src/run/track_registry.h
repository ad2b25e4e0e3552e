// The run-wide record of the tracks to download, keyed by file path as the file system
// compares paths.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "library/track.h"

namespace tunevane {

inline constexpr std::size_t kTrackRegistryReserve = 2000;

// Shared by the playlist tasks. `registryLock` is held for one look-up with its insertion
// or append and nothing else.
class TrackRegistry {
 public:
  TrackRegistry();
  TrackRegistry(const TrackRegistry&) = delete;
  TrackRegistry& operator=(const TrackRegistry&) = delete;

  // Enters `track` under `path` and returns true; when a track already has that path (as
  // the file system compares paths: on Windows without letter case), the new one goes to
  // the repeated tracks instead and the result is false.
  bool enter(const std::string& path, std::shared_ptr<Track> track);

  // The entered tracks in the order they were entered. Call once every playlist task
  // has ended.
  std::vector<std::shared_ptr<Track>> takeEntered();

  // Call once every playlist task has ended.
  const std::vector<std::shared_ptr<Track>>& repeatedTracks() const { return repeatedTracks_; }

 private:
  std::mutex registryLock_;
  std::unordered_map<std::string, std::shared_ptr<Track>> trackRegistry_;
  std::vector<std::shared_ptr<Track>> entered_;
  std::vector<std::shared_ptr<Track>> repeatedTracks_;
};

}  // namespace tunevane
