#include "run/track_registry.h"

namespace tunevane {

TrackRegistry::TrackRegistry() {
  trackRegistry_.reserve(kTrackRegistryReserve);
  entered_.reserve(kTrackRegistryReserve);
}

bool TrackRegistry::enter(const std::string& path, std::shared_ptr<Track> track) {
  std::lock_guard lock(registryLock_);
  auto [where, inserted] = trackRegistry_.try_emplace(path, track);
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
