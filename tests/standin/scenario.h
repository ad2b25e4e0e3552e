// A scenario for the stand-in services: the catalogue rows, the Spotify playlists and the
// media (audio files and feeds) they serve, read from a JSON file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.h"

namespace tunevane::standin {

struct MediaFile {
  std::string name;       // served as /media/<name>.<ext>
  std::string ext = "m4a";  // m4a, mp3, wav, ogg or webm
  double seconds = 1.0;
  int frequency = 440;
  // Serve half the body, then hold the connection until the stand-in stops.
  bool hold = false;
  std::string fileName() const { return name + "." + ext; }
};

struct FeedEntry {
  std::string title;
  std::string media;  // a MediaFile name
};

struct Feed {
  std::string name;  // served as /feeds/<name>.xml
  std::string title;
  std::vector<FeedEntry> entries;
};

struct SpotifyTrack {
  std::string name;
  std::vector<std::string> artists;
  std::string media;  // what a search for the track finds; empty: no result
  // The name the program searches for: "<name> - <artists joined by ', '>".
  std::string searchName() const;
};

struct SpotifyPlaylist {
  std::string id;
  std::string name;
  std::string image;  // empty: no images
  bool isPrivate = false;
  std::vector<SpotifyTrack> tracks;
  // Answer a tracks page at this offset with 429 and Retry-After (-1: never).
  int rateLimitAtOffset = -1;
  int delayMs = -1;  // -1: the scenario's delay
};

struct Scenario {
  // Catalogue service.
  std::string apiKey;
  nlohmann::json rows = nlohmann::json::array();
  std::optional<int> catalogueStatus;  // answer every catalogue request with this status
  std::optional<std::string> catalogueBody;

  // Spotify.
  std::string clientId;
  std::string clientSecret;
  std::string token;
  int delayMs = 0;  // every Spotify Web API answer waits this long
  std::map<std::string, SpotifyPlaylist> playlists;

  // Media.
  std::vector<MediaFile> media;
  std::vector<Feed> feeds;

  const MediaFile* findMedia(const std::string& name) const;
};

// Reads a scenario. Every "{media}" in the file's texts becomes `mediaBaseUrl`, so rows
// can name feeds by address before the media port is known.
Result<Scenario> loadScenario(const std::string& path, const std::string& mediaBaseUrl);
Result<Scenario> parseScenario(std::string text, const std::string& mediaBaseUrl);

}  // namespace tunevane::standin
