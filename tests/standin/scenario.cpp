/*
 * Turns a scenario's JSON text into a Scenario value for the services to read. loadScenario
 * fetches the file and parseScenario does the rest: it fills in the media address in the raw text,
 * parses it and walks the sections, with the read functions building the nested parts. Missing
 * sections and keys fall back to defaults. A value of the wrong type falls back where text() and
 * number() read it, and elsewhere may throw, which parseScenario turns into a single error.
 */
#include "standin/scenario.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tunevane::standin {

namespace {

using nlohmann::json;

// Moving on by to.size() steps over the text just put in, so a replacement that contains `from` is
// not replaced again. `from` must not be empty, or the search would match at every position.
void replaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
}

// A key that is missing or holds something other than a string gives the fallback, so a number
// under a text key is ignored without an error.
std::string text(const json& object, const char* key, std::string fallback = {}) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// A fraction is cut to its whole part (2.9 gives 2); a number in quotes is no number here and
// gives the fallback.
int number(const json& object, const char* key, int fallback) {
  const auto it = object.find(key);
  return it != object.end() && it->is_number() ? it->get<int>() : fallback;
}

std::string fromHex(const std::string& hex) {
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    throw std::invalid_argument("not a hex digit in " + std::string(1, c));
  };
  std::string out;
  // Two digits make one byte: "c3a9" gives the bytes C3 and A9. An odd digit at the end is left
  // out.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
  }
  return out;
}

Fault readFault(const json& item) {
  Fault fault;
  fault.service = text(item, "service");
  fault.path = text(item, "path");
  // An absent key leaves the optional empty, so the answer keeps its own status or body; a present
  // one of the wrong type throws.
  if (const auto it = item.find("status"); it != item.end()) fault.status = it->get<int>();
  if (const auto it = item.find("body"); it != item.end()) fault.body = it->get<std::string>();
  // Read after "body", so body_hex wins when both are given.
  if (const auto it = item.find("body_hex"); it != item.end()) {
    fault.body = fromHex(it->get<std::string>());
  }
  fault.bodyRepeat = number(item, "body_repeat", 1);
  if (const auto it = item.find("headers"); it != item.end() && it->is_object()) {
    for (const auto& [name, value] : it->items()) {
      fault.headers.emplace_back(name, value.get<std::string>());
    }
  }
  fault.closeMidBody = item.value("close_mid_body", false);
  fault.stallMs = number(item, "stall_ms", 0);
  fault.endless = item.value("endless", false);
  fault.trickleMs = number(item, "trickle_ms", 0);
  fault.refuse = item.value("refuse", false);
  fault.times = number(item, "times", -1);
  return fault;
}

SpotifyTrack readTrack(const json& item) {
  SpotifyTrack track;
  track.name = text(item, "name");
  // A name this many times over: names far longer than any file name.
  for (int n = number(item, "name_repeat", 1); n > 1; --n) track.name += text(item, "name");
  track.media = text(item, "media");
  track.unavailable = item.value("unavailable", false);
  if (const auto it = item.find("artists"); it != item.end() && it->is_array()) {
    for (const json& artist : *it) track.artists.push_back(artist.get<std::string>());
  }
  track.album = text(item, "album");
  if (const auto it = item.find("album_artists"); it != item.end() && it->is_array()) {
    for (const json& artist : *it) track.albumArtists.push_back(artist.get<std::string>());
  }
  track.releaseDate = text(item, "release_date");
  track.isrc = text(item, "isrc");
  track.cover = text(item, "cover");
  track.durationMs = number(item, "duration_ms", track.durationMs);
  // A result without seconds or views gets -1, the mark on which the index leaves that field out.
  for (const json& listed : item.value("results", json::array())) {
    track.results.push_back({text(listed, "title"), text(listed, "media"),
                             listed.value("seconds", -1.0), text(listed, "channel"),
                             listed.value("views", -1LL)});
  }
  return track;
}

SpotifyPlaylist readPlaylist(const json& item) {
  SpotifyPlaylist playlist;
  playlist.id = text(item, "id");
  playlist.name = text(item, "name");
  playlist.image = text(item, "image");
  playlist.isPrivate = item.value("private", false);
  playlist.rateLimitAtOffset = number(item, "rate_limit_at_offset", -1);
  playlist.delayMs = number(item, "delay_ms", -1);
  if (const auto it = item.find("tracks"); it != item.end() && it->is_array()) {
    for (const json& track : *it) playlist.tracks.push_back(readTrack(track));
  }
  // Large playlists without listing every track: "Name <n>" by "Artist", n from 1.
  if (const auto it = item.find("generated_tracks"); it != item.end()) {
    const int count = number(*it, "count", 0);
    const std::string prefix = text(*it, "name", "Track");
    const std::string artist = text(*it, "artist", "Stand-in");
    const std::string media = text(*it, "media");
    // Each track an album with a cover of its own, of this many bytes: a first sync of a
    // library of many albums.
    const int coverBytes = number(*it, "cover_bytes", 0);
    // Generated tracks go after the listed ones, so with two listed tracks the first generated one
    // is at offset 2 although its name ends in 1.
    for (int n = 1; n <= count; ++n) {
      SpotifyTrack track;
      track.name = prefix + " " + std::to_string(n);
      track.artists = {artist};
      track.media = media;
      if (coverBytes > 0) {
        // With 5000 bytes, the third track of playlist p1 gets "generated/5000/p1-3.jpg". The
        // media service reads the size back out of this path; the id and the number give each
        // track an address of its own.
        track.cover = "generated/" + std::to_string(coverBytes) + "/" + playlist.id + "-" +
                      std::to_string(n) + ".jpg";
      }
      playlist.tracks.push_back(std::move(track));
    }
  }
  return playlist;
}

}  // namespace

// Without artists the text still ends in " - ", since the separator does not depend on them.
std::string SpotifyTrack::searchName() const {
  std::string joined;
  for (const std::string& artist : artists) {
    if (!joined.empty()) joined += ", ";
    joined += artist;
  }
  return name + " - " + joined;
}

// Compares the name without its extension, and the first match wins. The pointer goes into `media`
// and holds only while that vector is unchanged.
const MediaFile* Scenario::findMedia(const std::string& name) const {
  for (const MediaFile& file : media) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

Result<Scenario> parseScenario(std::string body, const std::string& mediaBaseUrl) {
  // Done on the raw text before parsing, so it reaches every string in the document, keys
  // included. The address must therefore be valid inside a JSON string as it stands.
  replaceAll(body, "{media}", mediaBaseUrl);
  try {
    const json doc = json::parse(body);
    Scenario scenario;
    const json catalogue = doc.value("catalogue", json::object());
    scenario.apiKey = text(catalogue, "api_key");
    if (const auto it = catalogue.find("rows"); it != catalogue.end()) scenario.rows = *it;
    if (const auto it = catalogue.find("status"); it != catalogue.end()) {
      scenario.catalogueStatus = it->get<int>();
    }
    if (const auto it = catalogue.find("body"); it != catalogue.end()) {
      scenario.catalogueBody = it->get<std::string>();
    }

    const json spotify = doc.value("spotify", json::object());
    scenario.clientId = text(spotify, "client_id");
    scenario.clientSecret = text(spotify, "client_secret");
    scenario.token = text(spotify, "token", "stand-in-token");
    scenario.delayMs = number(spotify, "delay_ms", 0);
    for (const json& item : spotify.value("playlists", json::array())) {
      SpotifyPlaylist playlist = readPlaylist(item);
      // std::move is only a cast, so the id is still there when the map is indexed with it. A
      // second playlist with the same id replaces the first.
      scenario.playlists[playlist.id] = std::move(playlist);
    }

    for (const json& item : doc.value("media", json::array())) {
      MediaFile file;
      file.name = text(item, "name");
      file.ext = text(item, "ext", "m4a");
      file.seconds = item.value("seconds", 1.0);
      file.frequency = number(item, "frequency", 440);
      file.noise = item.value("noise", false);
      file.channels = number(item, "channels", 0);
      file.rate = number(item, "rate", 0);
      file.kbps = number(item, "kbps", 0);
      file.lowpass = number(item, "lowpass", 0);
      file.streams = item.value("streams", std::vector<std::string>());
      file.hold = item.value("hold", false);
      file.ytdlpFault = text(item, "ytdlp_fault");
      scenario.media.push_back(file);
    }
    for (const json& item : doc.value("feeds", json::array())) {
      Feed feed{text(item, "name"), text(item, "title"), text(item, "title_hex"), {}};
      for (const json& entry : item.value("entries", json::array())) {
        feed.entries.push_back({text(entry, "title"), text(entry, "media"), text(entry, "channel")});
      }
      scenario.feeds.push_back(std::move(feed));
    }
    for (const json& item : doc.value("covers", json::array())) {
      scenario.covers.push_back(
          {text(item, "name"), text(item, "ext", "jpg"), text(item, "color", "red")});
    }
    for (const json& item : doc.value("faults", json::array())) {
      scenario.faults.push_back(readFault(item));
    }
    return scenario;
  } catch (const std::exception& e) {
    // Malformed JSON, wrong types and bad hex digits all end here; the scenario built so far is
    // dropped.
    return std::unexpected(Error(std::string("scenario: ") + e.what()));
  }
}

Result<Scenario> loadScenario(const std::string& path, const std::string& mediaBaseUrl) {
  std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())),
                   std::ios::binary);
  if (!in) return std::unexpected(Error("cannot read scenario " + path));
  std::stringstream content;
  // An empty file gives an empty text, which the parser then refuses.
  content << in.rdbuf();
  return parseScenario(content.str(), mediaBaseUrl);
}

}  // namespace tunevane::standin
