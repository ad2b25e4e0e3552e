#include "run/track_registry.h"

#include "platform/fs.h"

namespace tunevane {

TrackRegistry::TrackRegistry() {
  trackRegistry_.reserve(kTrackRegistryReserve);
  entered_.reserve(kTrackRegistryReserve);
}

bool TrackRegistry::enter(const std::string& path, std::shared_ptr<Track> track) {
  // Keyed as the file system tells paths apart: where it ignores letter case, two tracks
  // whose paths differ only in case share one file, and two workers must not fetch it.
  const std::string key = platform::pathComparisonKey(path);
  std::lock_guard lock(registryLock_);
  auto [where, inserted] = trackRegistry_.try_emplace(key, track);
  if (!inserted) {
    repeatedTracks_.push_back(std::move(track));
    return false;
  }
  entered_.push_back(std::move(track));
  return true;
}

std::vector<std::shared_ptr<Track>> TrackRegistry::takeEntered() {
  std::lock_guard lock(registryLock_);
  return std::move(entered_);
}

}  // namespace tunevane
