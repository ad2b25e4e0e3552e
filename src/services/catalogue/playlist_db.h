// One catalogue row and the catalogue grouped by DJ.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tunevane {

// One row of the catalogue table `playlists`.
struct PlaylistDB {
  std::string ID;                    // playlist_id
  std::string DJ;                    // dj
  std::string Name;                  // playlist_name
  std::optional<std::string> Image;  // image; absent when null or missing
};

// DJ name (exactly as received) -> that DJ's rows in catalogue order.
using PlaylistsByDJ =
    std::unordered_map<std::string, std::vector<std::shared_ptr<const PlaylistDB>>>;

}  // namespace tunevane
