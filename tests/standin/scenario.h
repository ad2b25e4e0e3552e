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
  // m4a, mp3, wav, ogg or webm; or mpd: a DASH manifest offering the files `streams` names
  // as the video service offers its audio streams, each with its codec and bit rate.
  std::string ext = "m4a";
  double seconds = 1.0;
  int frequency = 440;
  bool noise = false;  // white noise up to the rate's limit instead of a tone
  int channels = 0;  // 0: ffmpeg's choice (one)
  int rate = 0;      // sample rate; 0: ffmpeg's choice
  int kbps = 0;      // the encoder's bit rate; 0: ffmpeg's choice
  int lowpass = 0;   // the encoder's cut-off in Hz (as YouTube's AAC encoder cuts at 16 kHz)
  std::vector<std::string> streams;  // for mpd: media names
  // Serve half the body, then hold the connection until the stand-in stops.
  bool hold = false;
  // How the stand-in yt-dlp fails a download of this file (empty: it does not): "crash"
  // (dies on a signal), "crash_converting" (dies with half the converted file written),
  // "exit_mid_download" (a partial file, then exit status 1), "junk" (leaves unconverted
  // and partial files, then exit status 1), "fail_first" (the first try fails),
  // "out_of_date" (every try fails as a yt-dlp whose YouTube support is out of date).
  std::string ytdlpFault;
  std::string fileName() const { return name + "." + ext; }
};

// An album cover the media service serves as /covers/<name>.<ext>: a small picture that
// ffmpeg makes in one colour.
struct CoverImage {
  std::string name;
  std::string ext = "jpg";  // jpg or png
  std::string color = "red";
  std::string fileName() const { return name + "." + ext; }
};

struct FeedEntry {
  std::string title;
  std::string media;    // a MediaFile name
  std::string channel;  // the stand-in yt-dlp's "channel" of the entry; empty: none
};

struct Feed {
  std::string name;  // served as /feeds/<name>.xml
  std::string title;
  // The title as the stand-in yt-dlp prints it, in hex ("title_hex"): bytes that a JSON
  // text cannot carry, such as invalid UTF-8. Empty: `title`.
  std::string titleHex;
  std::vector<FeedEntry> entries;
};

// One result of a search as the video service lists it.
struct SearchResult {
  std::string title;
  std::string media;  // a MediaFile name
  double seconds = -1;  // the listed length; negative: none
  std::string channel;
  long long views = -1;  // negative: none
};

struct SpotifyTrack {
  std::string name;
  std::vector<std::string> artists;
  // What a search for the track finds; empty: no result. Searches that ask for more than
  // one result get unrelated uploads after it.
  std::string media;
  // When not empty, what a search finds instead, in this order ("results").
  std::vector<SearchResult> results;
  int durationMs = 180000;  // the tracks page's duration_ms and the found media's listed length
  bool unavailable = false;  // removed or region-locked: the page item's track is null
  // The album as the tracks page gives it; empty members get the stand-in's defaults.
  std::string album;                      // default "Stand-in Album"
  std::vector<std::string> albumArtists;  // default: the track's artists
  std::string releaseDate;                // default "2024-03-01"
  std::string isrc;                       // empty: the page has no external_ids
  // The album's largest image: "/covers/<cover>" on the media service (a name that is no
  // CoverImage answers 404); empty: the album has no images.
  std::string cover;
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

// A fault put into the stand-ins' answers, chosen by data ("faults" in the scenario).
struct Fault {
  std::string service;  // "catalogue", "accounts", "api" or "media"
  std::string path;     // requests whose path contains this; empty: every request
  std::optional<int> status;
  std::optional<std::string> body;  // "body", or "body_hex" for bytes JSON cannot carry
  int bodyRepeat = 1;               // the body this many times over: a huge answer
  std::vector<std::pair<std::string, std::string>> headers;
  bool closeMidBody = false;  // announce the whole body, send half of it, close
  int stallMs = 0;            // halfway through the body, send nothing for this long
  bool endless = false;       // no length, the body over and over until the client goes
  int trickleMs = 0;          // with endless: the pause before each repeat
  bool refuse = false;        // the service does not listen: connections are refused
  int times = -1;             // only the first this many matching requests; -1: all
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
  std::vector<CoverImage> covers;

  std::vector<Fault> faults;

  const MediaFile* findMedia(const std::string& name) const;
};

// Reads a scenario. Every "{media}" in the file's texts becomes `mediaBaseUrl`, so rows
// can name feeds by address before the media port is known.
Result<Scenario> loadScenario(const std::string& path, const std::string& mediaBaseUrl);
Result<Scenario> parseScenario(std::string text, const std::string& mediaBaseUrl);

}  // namespace tunevane::standin
