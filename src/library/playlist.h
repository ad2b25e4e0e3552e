// A catalogue playlist on its way into the library during one run.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "library/track.h"

namespace tunevane {

// The streaming service a playlist lives on, as text.
using PlaylistType = std::string;
inline constexpr std::string_view kPlaylistTypeSpotify = "spotify";
inline constexpr std::string_view kPlaylistTypeYoutube = "youtube";

// The driver fills ID, Name, Owner and Image from the catalogue row; initialisation fills
// the rest. Touched only by its own playlist task.
struct Playlist {
  std::string ID;     // id: Spotify playlist ID or YouTube playlist reference
  std::string Name;   // name: catalogue name, then the folder-ready service name
  PlaylistType Type;  // type
  std::string Owner;  // owner: the DJ, also the DJ's folder name
  std::vector<std::shared_ptr<Track>> Tracks;  // tracks, in the service's order
  std::string Path;   // path: the playlist's folder; empty while unset and when private
  bool Private = false;  // private: the Spotify Web API reported it as not found
  std::string Image;  // image: cover address
};

}  // namespace tunevane
