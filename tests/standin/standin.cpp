/*
 * Runs local HTTP servers that play the catalogue, the Spotify accounts and Web API services and
 * the media host, all from one scenario. StandIn::start brings up the media server first, loads
 * the scenario with its address, makes the audio and cover files with ffmpeg, writes index.json
 * and then starts the rest. Each request goes through the handler from handlerFor: an answer
 * function builds the response, applyFault may spoil it, and the outcome is recorded and reported.
 * After start the scenario is only read; the mutex guards the records and fault counts, which the
 * servers' threads share.
 */
#include "standin/standin.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "core/base64.h"
#include "core/path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "standin/scenario.h"
#include "support/loopback_server.h"

namespace tunevane::standin {

namespace {

using nlohmann::json;
using testing::CannedResponse;
using testing::LoopbackServer;
using testing::RecordedRequest;

// Going through u8string makes the path be read as UTF-8 on every platform, instead of in the
// platform's own narrow encoding.
std::filesystem::path fsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A file that cannot be opened gives an empty string, not an error.
std::string readWhole(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

Status writeWhole(const std::string& path, const std::string& content) {
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes what is still buffered, so the check below also catches a write that fails
  // only then.
  out.close();
  if (!out) return fail("cannot write " + path);
  return {};
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits after it stays as it is: "a%20b+c" gives "a b c", and "100%" stays
// "100%".
std::string percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Query parameters in order; a repeated name keeps its first value.
json parseQuery(const std::string& target) {
  json query = json::object();
  const std::size_t mark = target.find('?');
  if (mark == std::string::npos) return query;
  std::string_view rest = std::string_view(target).substr(mark + 1);
  // "?a=1&b&a=2" gives "1" for a and an empty text for b. The values are strings, so a caller that
  // needs a number converts it.
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    const std::size_t eq = pair.find('=');
    const std::string name = percentDecode(pair.substr(0, eq));
    const std::string value =
        eq == std::string_view::npos ? std::string() : percentDecode(pair.substr(eq + 1));
    if (!query.contains(name)) query[name] = value;
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
  }
  return query;
}

std::string xmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string contentTypeFor(const std::string& ext) {
  if (ext == "m4a") return "audio/mp4";
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "wav") return "audio/wav";
  if (ext == "ogg") return "audio/ogg";
  if (ext == "webm") return "audio/webm";
  if (ext == "mpd") return "application/dash+xml";
  // Also the answer for an empty extension, which rss() passes when an entry names no known media
  // file.
  return "application/octet-stream";
}

std::string codecFor(const std::string& ext) {
  if (ext == "mp3") return "libmp3lame";
  if (ext == "wav") return "pcm_s16le";
  if (ext == "ogg") return "libvorbis";
  if (ext == "webm") return "libopus";
  return "aac";
}

CannedResponse jsonAnswer(int status, const json& body) {
  return {status, "", {{"Content-Type", "application/json; charset=utf-8"}}, body.dump(), -1};
}

CannedResponse spotifyError(int status, const std::string& message) {
  return jsonAnswer(status, {{"error", {{"status", status}, {"message", message}}}});
}

}  // namespace

// Handlers hold a pointer to this object, so it must keep its address while a server runs; StandIn
// keeps it behind a unique_ptr. The scenario is read without the lock, so nothing may change it
// once requests can arrive.
struct StandIn::Impl {
  Scenario scenario;
  std::string stateDir;
  std::string mediaBase;
  std::function<void(const RequestRecord&)> onRequest;
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

  mutable std::mutex mutex;
  std::vector<RequestRecord> records;
  std::vector<int> faultHits;  // per scenario fault: requests it has answered

  // The servers come last: they stop (and join their threads) before the rest goes.
  std::optional<LoopbackServer> media;
  std::optional<LoopbackServer> catalogue;
  std::optional<LoopbackServer> accounts;
  std::optional<LoopbackServer> api;

  long long sinceStart() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - started)
        .count();
  }

  // Wraps an answer function into what a server calls for each request. The response is built
  // without the lock, so a slow answer does not hold up the other servers.
  LoopbackServer::Handler handlerFor(std::string service,
                                     CannedResponse (Impl::*answer)(const RecordedRequest&)) {
    return [this, service, answer](const RecordedRequest& request) {
      // Taken before the answer is built, so done_us minus at_us includes a configured delay. A
      // stall while the body is being sent comes later and is not in it.
      const long long at = sinceStart();
      CannedResponse response = (this->*answer)(request);
      applyFault(service, request.path(), response);
      json headers = json::object();
      for (const auto& [name, value] : request.headers) {
        // Header names are case-insensitive, so lower case gives readers one spelling to look up.
        // Of a repeated header the last value stays.
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        headers[lower] = value;
      }
      RequestRecord record = {{"service", service},
                              {"method", request.method},
                              {"target", request.target},
                              {"path", request.path()},
                              {"query", parseQuery(request.target)},
                              {"headers", headers},
                              {"body", request.body},
                              {"status", response.status},
                              {"at_us", at},
                              {"done_us", sinceStart()}};
      {
        // The lock ends before onRequest runs, so a callback can call requests() without a
        // deadlock. The record is stored before the response goes back, so a client that has its
        // answer can already find it there.
        std::lock_guard lock(mutex);
        records.push_back(record);
      }
      if (onRequest) onRequest(record);
      return response;
    };
  }

  // The scenario's first fault for this request that has not used up its times.
  void applyFault(const std::string& service, const std::string& path, CannedResponse& response) {
    const Fault* chosen = nullptr;
    {
      std::lock_guard lock(mutex);
      // Gives the counters their zeros at the first request; later calls change nothing, since the
      // number of faults is fixed.
      faultHits.resize(scenario.faults.size());
      for (std::size_t i = 0; i < scenario.faults.size(); ++i) {
        const Fault& fault = scenario.faults[i];
        if (fault.service != service || fault.refuse) continue;
        if (!fault.path.empty() && path.find(fault.path) == std::string::npos) continue;
        // With times 2, the counts 0 and 1 pass and the third request goes on to the next fault
        // that matches. Checking and counting under one lock keeps two requests from both taking
        // the last turn.
        if (fault.times >= 0 && faultHits[i] >= fault.times) continue;
        ++faultHits[i];
        chosen = &fault;
        break;
      }
    }
    if (!chosen) return;
    if (chosen->status) {
      response.status = *chosen->status;
      response.reason.clear();
    }
    if (chosen->body) {
      response.body.clear();
      for (int n = 0; n < chosen->bodyRepeat; ++n) response.body += *chosen->body;
    }
    // Added to the answer's own headers, not put in their place.
    for (const auto& header : chosen->headers) response.headers.push_back(header);
    // Comes after the body has been replaced, so the half is counted on the fault's body: 10 bytes
    // are cut at 5.
    if (chosen->closeMidBody) response.truncateBodyAt = static_cast<long long>(response.body.size() / 2);
    if (chosen->stallMs > 0) {
      response.bodyPieces = 2;
      response.piecePause = std::chrono::milliseconds(chosen->stallMs);
    }
    // Comes last, so with both stall_ms and endless set, the trickle pause replaces the stall
    // pause.
    if (chosen->endless) {
      response.endlessBody = true;
      response.piecePause = std::chrono::milliseconds(chosen->trickleMs);
    }
  }

  // Only the service name counts here; a refusing fault's path and times have no say, because the
  // whole server is left out. applyFault skips such faults.
  bool refuses(const std::string& service) const {
    for (const Fault& fault : scenario.faults) {
      if (fault.service == service && fault.refuse) return true;
    }
    return false;
  }

  // Catalogue: GET /rest/v1/playlists?apikey=<key>, answered as the hosted service does.
  CannedResponse answerCatalogue(const RecordedRequest& request) {
    if (request.path() != "/rest/v1/playlists") {
      return jsonAnswer(404, {{"message", "relation does not exist"}});
    }
    const json query = parseQuery(request.target);
    if (!query.contains("apikey")) {
      return jsonAnswer(401, {{"message", "No API key found in request"},
                              {"hint", "No `apikey` request header or url param was found."}});
    }
    if (query["apikey"] != scenario.apiKey) {
      return jsonAnswer(401, {{"message", "Invalid API key"},
                              {"hint", "Double check your Supabase `anon` or `service_role` API key."}});
    }
    // A forced answer comes after the key checks, so a wrong key still gets 401. A status alone
    // gives an empty body, and a body alone gives 200.
    if (scenario.catalogueStatus || scenario.catalogueBody) {
      return {scenario.catalogueStatus.value_or(200), "",
              {{"Content-Type", "application/json; charset=utf-8"}},
              scenario.catalogueBody.value_or(""), -1};
    }
    json rows = json::array();
    int serial = 0;
    for (json row : scenario.rows) {
      // Counts every row, also those that bring their own id: if the first row has an id and the
      // second has none, the second gets 2.
      ++serial;
      // The table's own columns, which the program ignores.
      if (row.is_object()) {
        if (!row.contains("id")) row["id"] = serial;
        if (!row.contains("created_at")) row["created_at"] = "2024-03-01T12:00:00.000000+00:00";
      }
      rows.push_back(row);
    }
    CannedResponse response = jsonAnswer(200, rows);
    response.headers.emplace_back("Content-Range", "0-" + std::to_string(rows.size()) + "/*");
    return response;
  }

  // Accounts: POST /api/token with the client-credentials grant.
  CannedResponse answerToken(const RecordedRequest& request) {
    if (request.path() != "/api/token") return spotifyError(404, "Not found");
    if (request.method != "POST") return spotifyError(405, "Method not allowed");
    // HTTP Basic: client id "a" and secret "b" give "Basic YTpi", the Base64 of "a:b".
    const std::string expected =
        "Basic " + base64Encode(scenario.clientId + ":" + scenario.clientSecret);
    if (request.header("Authorization") != expected) {
      return jsonAnswer(400, {{"error", "invalid_client"}, {"error_description", "Invalid client"}});
    }
    if (!request.header("Content-Type").starts_with("application/x-www-form-urlencoded")) {
      return jsonAnswer(400, {{"error", "invalid_request"},
                              {"error_description", "Content-Type must be form-urlencoded"}});
    }
    // The whole body must match, so even an added parameter is refused.
    if (request.body != "grant_type=client_credentials") {
      return jsonAnswer(400, {{"error", "unsupported_grant_type"},
                              {"error_description", "grant_type parameter is missing"}});
    }
    // expires_in is only announced: answerApi compares the token and keeps no clock for it.
    return jsonAnswer(200, {{"access_token", scenario.token},
                            {"token_type", "Bearer"},
                            {"expires_in", 3600}});
  }

  // Web API: GET /v1/playlists/{id} and /v1/playlists/{id}/tracks?limit=&offset=.
  CannedResponse answerApi(const RecordedRequest& request) {
    const std::string path = request.path();
    const std::string prefix = "/v1/playlists/";
    if (!path.starts_with(prefix)) return spotifyError(404, "Service not found");
    std::string id = path.substr(prefix.size());
    const bool tracks = id.ends_with("/tracks");
    // "/tracks" has 7 characters, so "abc/tracks" leaves the id "abc".
    if (tracks) id.resize(id.size() - 7);
    const auto found = scenario.playlists.find(id);
    const int delay = found != scenario.playlists.end() && found->second.delayMs >= 0
                          ? found->second.delayMs
                          : scenario.delayMs;
    // The wait comes before the token and playlist checks, so those refusals are slow too. An
    // unknown playlist waits the scenario's delay.
    if (delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));

    if (request.header("Authorization") != "Bearer " + scenario.token) {
      return spotifyError(401, "Invalid access token");
    }
    // Guards the use of `found` below. A private playlist gives the same answer as one that does
    // not exist.
    if (found == scenario.playlists.end() || found->second.isPrivate ||
        id.find('/') != std::string::npos) {
      return spotifyError(404, "Resource not found");
    }
    const SpotifyPlaylist& playlist = found->second;
    if (!tracks) return jsonAnswer(200, describe(playlist));

    const json query = parseQuery(request.target);
    int limit = 20, offset = 0;
    try {
      // std::stoi throws on text without a leading number and on overflow, and both end in 400;
      // "10x" reads as 10.
      if (query.contains("limit")) limit = std::stoi(query["limit"].get<std::string>());
      if (query.contains("offset")) offset = std::stoi(query["offset"].get<std::string>());
    } catch (const std::exception&) {
      return spotifyError(400, "Invalid limit or offset");
    }
    if (limit < 1 || limit > 100) return spotifyError(400, "Invalid limit");
    if (offset < 0) return spotifyError(400, "Invalid offset");
    // A negative offset was refused above, so the default of -1 never matches here. The match is
    // not counted: asking again for this offset gets 429 again.
    if (offset == playlist.rateLimitAtOffset) {
      CannedResponse busy = spotifyError(429, "API rate limit exceeded");
      busy.headers.emplace_back("Retry-After", "3");
      return busy;
    }
    return {200, "", {{"Content-Type", "application/json; charset=utf-8"}},
            page(playlist, limit, offset), -1};
  }

  json describe(const SpotifyPlaylist& playlist) const {
    json images = json::array();
    if (!playlist.image.empty()) {
      images.push_back({{"url", playlist.image}, {"height", 640}, {"width", 640}});
    }
    return {{"id", playlist.id},
            {"name", playlist.name},
            {"public", true},
            {"collaborative", false},
            {"description", "stand-in playlist"},
            {"images", images},
            {"owner", {{"id", "standin"}, {"display_name", "Stand-in"}, {"type", "user"}}},
            {"tracks", {{"href", mediaBase + "/v1/playlists/" + playlist.id + "/tracks"},
                        {"total", playlist.tracks.size()}}},
            {"type", "playlist"},
            {"uri", "spotify:playlist:" + playlist.id}};
  }

  // Writes the JSON by hand for page(); names go through dump() for their quotes and escapes.
  // `number` is the track's position in the playlist, from which the id is made.
  static std::string artists(const std::vector<std::string>& names, const std::string& number) {
    std::string out = "[";
    for (std::size_t a = 0; a < names.size(); ++a) {
      if (a > 0) out += ',';
      out += "{\"id\":\"artist" + number + "\",\"name\":" + json(names[a]).dump() +
             ",\"type\":\"artist\"}";
    }
    return out + "]";
  }

  // The track's album as the Web API writes it. A cover comes with a smaller rendition
  // listed first (one that is not served): the decoder must pick the largest.
  std::string album(const SpotifyTrack& track, const std::string& number) const {
    std::string out = "{\"album_type\":\"album\",\"artists\":" +
                      artists(track.albumArtists.empty() ? track.artists : track.albumArtists,
                              number) + ",\"images\":[";
    if (!track.cover.empty()) {
      const std::string url = mediaBase + "/covers/" + track.cover;
      // answerMedia serves covers only when the target has no query, so the "?size=small" address
      // gets 404 and shows up a client that took the first image.
      out += "{\"height\":64,\"url\":" + json(url + "?size=small").dump() +
             ",\"width\":64},{\"height\":640,\"url\":" + json(url).dump() + ",\"width\":640}";
    }
    return out + "],\"name\":" + json(track.album.empty() ? "Stand-in Album" : track.album).dump() +
           ",\"release_date\":" +
           json(track.releaseDate.empty() ? "2024-03-01" : track.releaseDate).dump() + "}";
  }

  // One page of a playlist's tracks, written out directly: the same text as building the
  // document and dumping it (keys in sorted order, no blanks), at a fraction of the cost,
  // since every page of every playlist is made afresh for each request.
  std::string page(const SpotifyPlaylist& playlist, int limit, int offset) const {
    const int total = static_cast<int>(playlist.tracks.size());
    const std::string self = "https://api.spotify.com/v1/playlists/" + playlist.id + "/tracks";
    std::string out = "{\"href\":" + json(self).dump() + ",\"items\":[";
    // With 250 tracks, limit 100 and offset 200 this writes items 200 to 249. An offset past the
    // end writes none, and the page is still a valid answer.
    for (int i = offset; i < std::min(total, offset + limit); ++i) {
      const SpotifyTrack& track = playlist.tracks[static_cast<std::size_t>(i)];
      const std::string number = std::to_string(i);
      if (i > offset) out += ',';
      if (track.unavailable) {
        // An unavailable track still takes its place in the list, so the offsets of later tracks
        // and the total stay right.
        out += "{\"added_at\":\"2024-03-01T12:00:00Z\",\"is_local\":false,\"track\":null}";
        continue;
      }
      out += "{\"added_at\":\"2024-03-01T12:00:00Z\",\"is_local\":false,\"track\":{"
             "\"album\":" + album(track, number) + ",\"artists\":" + artists(track.artists, number) +
             ",\"disc_number\":1,\"duration_ms\":" + std::to_string(track.durationMs);
      // external_ids must come at this point, between duration_ms and id, to keep the keys sorted.
      if (!track.isrc.empty()) out += ",\"external_ids\":{\"isrc\":" + json(track.isrc).dump() + "}";
      out += ",\"id\":\"track" + number + "\",\"name\":" + json(track.name).dump() +
             ",\"track_number\":" + std::to_string(i + 1) + ",\"type\":\"track\"}}";
    }
    out += "],\"limit\":" + std::to_string(limit) + ",\"next\":";
    // Of 250 tracks, offset 100 with limit 100 gives a next page at 200; at offset 200 the sum is
    // 300 and next is null. A page that ends exactly at the last track gets null as well.
    if (offset + limit < total) {
      out += json(self + "?offset=" + std::to_string(offset + limit) +
                  "&limit=" + std::to_string(limit)).dump();
    } else {
      out += "null";
    }
    out += ",\"offset\":" + std::to_string(offset) + ",\"previous\":null,\"total\":" +
           std::to_string(total) + "}";
    return out;
  }

  // Media: /media/<file> from the state folder, /feeds/<name>.xml as RSS.
  CannedResponse answerMedia(const RecordedRequest& request) {
    const std::string path = request.path();
    if (path.starts_with("/feeds/") && path.ends_with(".xml")) {
      // "/feeds/" takes 7 characters and ".xml" takes 4: "/feeds/news.xml" has 15, which leaves
      // "news". An unknown name goes on down to the 404 at the end.
      const std::string name = path.substr(7, path.size() - 11);
      for (const Feed& feed : scenario.feeds) {
        if (feed.name == name) {
          return {200, "", {{"Content-Type", "application/rss+xml; charset=utf-8"}}, rss(feed), -1};
        }
      }
    }
    // "/covers/generated/<bytes>/<name>.jpg": a JPEG's first bytes, then filler to that size.
    if (path.starts_with("/covers/generated/") && request.target.find('?') == std::string::npos) {
      // The number starts after the 18 characters of "/covers/generated/" and strtoul stops at the
      // next slash, so "/covers/generated/5000/p1-3.jpg" gives 5000. This branch must come before
      // the one for "/covers/", which would match the same path.
      const std::size_t size = std::strtoul(path.c_str() + 18, nullptr, 10);
      std::string body("\xFF\xD8\xFF\xE0", 4);
      // A size below 4 is raised to 4, so the leading bytes stay whole.
      body.resize(std::max<std::size_t>(size, body.size()), 'c');
      return {200, "", {{"Content-Type", "image/jpeg"}}, std::move(body), -1};
    }
    if (path.starts_with("/covers/") && request.target.find('?') == std::string::npos) {
      const std::string file = path.substr(8);
      for (const CoverImage& cover : scenario.covers) {
        if (cover.fileName() != file) continue;
        return {200, "", {{"Content-Type", cover.ext == "png" ? "image/png" : "image/jpeg"}},
                readWhole(joinPath({stateDir, "media", "covers", file})), -1};
      }
    }
    if (path.starts_with("/media/")) {
      const std::string file = path.substr(7);
      for (const MediaFile& media : scenario.media) {
        if (media.fileName() != file) continue;
        if (media.ext == "mpd") {
          return {200, "", {{"Content-Type", contentTypeFor(media.ext)}}, manifest(media), -1};
        }
        CannedResponse response{200, "", {{"Content-Type", contentTypeFor(media.ext)}},
                                readWhole(joinPath({stateDir, "media", file})), -1};
        if (media.hold) {
          response.stallBodyAt = static_cast<long long>(response.body.size() / 2);
          // This event goes to onRequest only and not into `records`, so requests() does not show
          // it. The path is copied because the request may be gone by the time this is called.
          response.onStalled = [this, path] {
            if (onRequest) onRequest(RequestRecord{{"service", "media"}, {"event", "stalled"},
                                                   {"path", path}, {"at_us", sinceStart()}});
          };
        }
        return response;
      }
    }
    return {404, "", {{"Content-Type", "text/plain"}}, "not found", -1};
  }

  // An unknown name goes into the address as it stands, without an extension, so a scenario can
  // point at media that does not exist.
  std::string mediaUrl(const std::string& name) const {
    const MediaFile* file = scenario.findMedia(name);
    return mediaBase + "/media/" + (file ? file->fileName() : name);
  }

  // A DASH manifest with one audio stream per file it names, each with the codec and bit
  // rate yt-dlp reads from it (as it reads the video service's streams) and the file's
  // address as its whole content.
  std::string manifest(const MediaFile& media) const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\" "
        "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" minBufferTime=\"PT1S\" "
        "mediaPresentationDuration=\"PT" + std::to_string(media.seconds) + "S\">\n<Period>\n";
    for (const std::string& name : media.streams) {
      const MediaFile* stream = scenario.findMedia(name);
      if (stream == nullptr) continue;
      const bool webm = stream->ext == "webm";
      const std::string codec = webm ? "opus" : stream->ext == "m4a" ? "mp4a.40.2" : stream->ext;
      // 64 kbps is written as 64000 bits per second. Where the scenario leaves a value at 0, the
      // manifest states 128000, and a rate of 48000 for webm or 44100 for others; these figures
      // are not read from the file that was made.
      xml += "<AdaptationSet contentType=\"audio\" mimeType=\"" + contentTypeFor(stream->ext) +
             "\">\n<Representation id=\"" + xmlEscape(name) + "\" codecs=\"" + codec +
             "\" bandwidth=\"" + std::to_string((stream->kbps > 0 ? stream->kbps : 128) * 1000) +
             "\" audioSamplingRate=\"" +
             std::to_string(stream->rate > 0 ? stream->rate : webm ? 48000 : 44100) +
             "\">\n<BaseURL>" + xmlEscape(mediaUrl(name)) +
             "</BaseURL>\n</Representation>\n</AdaptationSet>\n";
    }
    return xml + "</Period>\n</MPD>\n";
  }

  std::string feedUrl(const Feed& feed) const { return mediaBase + "/feeds/" + feed.name + ".xml"; }

  std::string rss(const Feed& feed) const {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
        "<title>" + xmlEscape(feed.title) + "</title>\n<link>" + xmlEscape(feedUrl(feed)) +
        "</link>\n<description>stand-in feed</description>\n";
    // Items are numbered from 1, so feed "news" gives "news-1", "news-2"; moving entries about
    // changes which guid they carry.
    int n = 0;
    for (const FeedEntry& entry : feed.entries) {
      const MediaFile* file = scenario.findMedia(entry.media);
      const std::string url = mediaUrl(entry.media);
      xml += "<item>\n<title>" + xmlEscape(entry.title) + "</title>\n<guid>" + feed.name + "-" +
             std::to_string(++n) + "</guid>\n<enclosure url=\"" + xmlEscape(url) +
             "\" type=\"" + contentTypeFor(file ? file->ext : "") + "\" length=\"0\"/>\n</item>\n";
    }
    return xml + "</channel>\n</rss>\n";
  }

  // What yt-dlp would find: searches by track name, listings and titles by feed address.
  json index() const {
    // The key is searchName(): of two tracks with the same name and artists, the later one wins,
    // playlists being taken in the order of their ids.
    json searches = json::object();
    json downloadFaults = json::object();
    for (const MediaFile& file : scenario.media) {
      if (!file.ytdlpFault.empty()) downloadFaults[mediaUrl(file.name)] = file.ytdlpFault;
    }
    for (const auto& [id, playlist] : scenario.playlists) {
      for (const SpotifyTrack& track : playlist.tracks) {
        if (!track.results.empty()) {
          json results = json::array();
          for (const SearchResult& listed : track.results) {
            json entry = {{"_type", "url"}, {"ie_key", "Generic"}, {"url", mediaUrl(listed.media)},
                          {"title", listed.title}};
            // A negative length means that the listing gives none, so the field is left out
            // instead of being written as -1; views work the same way.
            if (listed.seconds >= 0) entry["duration"] = listed.seconds;
            if (!listed.channel.empty()) entry["channel"] = listed.channel;
            if (listed.views >= 0) entry["view_count"] = listed.views;
            results.push_back(std::move(entry));
          }
          searches[track.searchName()] = std::move(results);
          continue;
        }
        // A track without media gets no entry under searches, which is how a search comes to find
        // nothing.
        if (track.media.empty()) continue;
        // The duration is cut to whole seconds: 185500 ms gives 185.
        searches[track.searchName()] = json::array(
            {{{"_type", "url"}, {"ie_key", "Generic"}, {"url", mediaUrl(track.media)},
              {"title", track.searchName()}, {"duration", track.durationMs / 1000}}});
      }
    }
    json playlists = json::object();
    for (const Feed& feed : scenario.feeds) {
      json entries = json::array();
      for (const FeedEntry& entry : feed.entries) {
        // With url_transparent, yt-dlp lets the title and channel given here take precedence over
        // what it finds at the address itself.
        json listed = {{"_type", "url_transparent"}, {"url", mediaUrl(entry.media)},
                       {"title", entry.title}};
        if (!entry.channel.empty()) listed["channel"] = entry.channel;
        entries.push_back(std::move(listed));
      }
      playlists[feedUrl(feed)] = {{"title", feed.title}, {"entries", entries}};
      if (!feed.titleHex.empty()) playlists[feedUrl(feed)]["title_hex"] = feed.titleHex;
    }
    return {{"searches", searches}, {"playlists", playlists}, {"download_faults", downloadFaults}};
  }

  Status makeMedia() {
    const std::string dir = joinPath({stateDir, "media"});
    if (auto made = platform::createDirectories(dir); !made) return made;
    for (const MediaFile& file : scenario.media) {
      const std::string out = joinPath({dir, file.fileName()});
      // A file that is already there is kept, so a second run on the same state folder skips
      // ffmpeg. New settings under an old name therefore take effect only once the file is
      // removed.
      if (file.ext == "mpd" || platform::statPath(out)) continue;
      platform::ProcessSpec spec;
      spec.program = "ffmpeg";
      // A source for ffmpeg's lavfi input, such as "sine=frequency=440:duration=1.000000". Noise
      // names a sample rate in each case, 48000 by default; a tone names one only when the
      // scenario does.
      std::string source =
          file.noise ? "anoisesrc=color=white:amplitude=0.5:sample_rate=" +
                           std::to_string(file.rate > 0 ? file.rate : 48000) +
                           ":duration=" + std::to_string(file.seconds)
                     : "sine=frequency=" + std::to_string(file.frequency) +
                           ":duration=" + std::to_string(file.seconds);
      if (!file.noise && file.rate > 0) source += ":sample_rate=" + std::to_string(file.rate);
      spec.args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
      // These go after the input and before the output name, since ffmpeg applies options to the
      // file that follows them.
      if (file.channels > 0) spec.args.insert(spec.args.end(), {"-ac", std::to_string(file.channels)});
      if (file.lowpass > 0) spec.args.insert(spec.args.end(), {"-cutoff", std::to_string(file.lowpass)});
      if (file.kbps > 0) spec.args.insert(spec.args.end(), {"-b:a", std::to_string(file.kbps) + "k"});
      spec.args.insert(spec.args.end(), {"-c:a", codecFor(file.ext), out});
      spec.stderrMode = platform::StreamMode::capture;
      const platform::ProcessResult result = platform::systemProcessRunner().run(spec);
      if (!result.status) {
        return fail("ffmpeg could not make " + out + ": " + result.status.error().message() +
                    " " + result.err);
      }
    }
    return makeCovers();
  }

  // Each cover is one frame of a plain colour, 32 by 32 pixels, whatever size album() announces.
  // Existing files are kept, as in makeMedia.
  Status makeCovers() {
    const std::string dir = joinPath({stateDir, "media", "covers"});
    if (auto made = platform::createDirectories(dir); !made) return made;
    for (const CoverImage& cover : scenario.covers) {
      const std::string out = joinPath({dir, cover.fileName()});
      if (platform::statPath(out)) continue;
      platform::ProcessSpec spec;
      spec.program = "ffmpeg";
      spec.args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                   "color=c=" + cover.color + ":s=32x32", "-frames:v", "1", "-f", "image2", out};
      spec.stderrMode = platform::StreamMode::capture;
      const platform::ProcessResult result = platform::systemProcessRunner().run(spec);
      if (!result.status) {
        return fail("ffmpeg could not make " + out + ": " + result.status.error().message() +
                    " " + result.err);
      }
    }
    return {};
  }
};

StandIn::StandIn(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because the unique_ptr can destroy Impl only where that type is complete.
StandIn::~StandIn() = default;

// Each early return destroys `impl` and with it the servers already started, so a failed start
// leaves none of them running. Files already made stay in the state folder.
Result<std::unique_ptr<StandIn>> StandIn::start(const std::string& scenarioPath,
                                                const std::string& stateDir, Ports ports,
                                                std::function<void(const RequestRecord&)> onRequest) {
  auto impl = std::make_unique<Impl>();
  impl->stateDir = stateDir;
  impl->onRequest = std::move(onRequest);
  if (auto made = platform::createDirectories(stateDir); !made) return std::unexpected(made.error());
  try {
    // The media server first: its address goes into the scenario's texts. It answers
    // nothing before start returns, since nobody knows its port until then.
    impl->media.emplace(impl->handlerFor("media", &Impl::answerMedia), ports.media);
    impl->mediaBase = impl->media->baseUrl();
    auto scenario = loadScenario(scenarioPath, impl->mediaBase);
    if (!scenario) return std::unexpected(scenario.error());
    impl->scenario = std::move(*scenario);
    if (auto made = impl->makeMedia(); !made) return std::unexpected(made.error());
    // One-space indentation: the stub yt-dlp finds a search's entries by this layout.
    if (auto written = writeWhole(joinPath({stateDir, "index.json"}), impl->index().dump(1));
        !written) {
      return std::unexpected(written.error());
    }
    // A refusing service is not started: its port stays closed.
    if (!impl->refuses("catalogue")) {
      // The handler uses Impl's own address, which stays the same when the unique_ptr is moved
      // into the StandIn below.
      impl->catalogue.emplace(impl->handlerFor("catalogue", &Impl::answerCatalogue), ports.catalogue);
    }
    if (!impl->refuses("accounts")) {
      impl->accounts.emplace(impl->handlerFor("accounts", &Impl::answerToken), ports.accounts);
    }
    if (!impl->refuses("api")) impl->api.emplace(impl->handlerFor("api", &Impl::answerApi), ports.api);
  } catch (const std::exception& e) {
    return std::unexpected(Error(std::string("stand-in: ") + e.what()));
  }
  return std::unique_ptr<StandIn>(new StandIn(std::move(impl)));
}

// A service left out by a refusing fault reports 0. The media server needs no such test, since
// start does not succeed without it.
Ports StandIn::ports() const {
  auto portOf = [](const std::optional<LoopbackServer>& server) -> std::uint16_t {
    return server ? server->port() : 0;
  };
  return {portOf(impl_->catalogue), portOf(impl_->accounts), portOf(impl_->api),
          impl_->media->port()};
}

std::string StandIn::mediaBaseUrl() const { return impl_->mediaBase; }

// A copy made under the lock, so the caller can read it while further requests come in.
std::vector<RequestRecord> StandIn::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->records;
}

// Works on the copy that requests() returns, so records can be moved out of it without touching
// the stored ones. They keep the order in which they were recorded.
std::vector<RequestRecord> StandIn::requests(const std::string& service) const {
  std::vector<RequestRecord> out;
  for (RequestRecord& record : requests()) {
    if (record["service"] == service) out.push_back(std::move(record));
  }
  return out;
}

}  // namespace tunevane::standin
