#include "spotify/web_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "console/logger.h"
#include "core/json_decode.h"
#include "core/redact.h"

namespace tunevane::spotify {

namespace {

using nlohmann::json;

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}


// The array under `key`, or null when it is missing or null; another kind fails.
Result<const json*> readArray(const json& object, const char* key, std::string_view where) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  if (!it->is_array()) {
    return fail(std::string(where) + " \"" + key + "\" holds " + jsonKind(*it) +
                ", expected an array");
  }
  return &*it;
}

Status checkObject(const json& value, std::string_view what) {
  if (value.is_null() || value.is_object()) return {};
  return fail(std::string(what) + " is " + jsonKind(value) + ", expected an object");
}

// The text under `key`, or empty when it is missing or of another kind.
std::string textOrEmpty(const json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A positive whole number under `key` that fits an int, or 0.
int countOrZero(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return 0;
  const auto value = it->get<long long>();
  return value > 0 && value <= 1'000'000 ? static_cast<int>(value) : 0;
}

// Names of the artist objects in an array; other kinds and nameless artists are skipped.
std::vector<std::string> artistNames(const json& object) {
  std::vector<std::string> names;
  auto artists = object.find("artists");
  if (artists == object.end() || !artists->is_array()) return names;
  for (const json& artist : *artists) {
    if (!artist.is_object()) continue;
    if (std::string name = textOrEmpty(artist, "name"); !name.empty()) names.push_back(name);
  }
  return names;
}

std::string largestImageUrl(const json& album) {
  auto images = album.find("images");
  if (images == album.end() || !images->is_array()) return {};
  std::string best;
  long long bestPixels = -1;
  for (const json& image : *images) {
    if (!image.is_object()) continue;
    std::string url = textOrEmpty(image, "url");
    if (url.empty()) continue;
    const long long pixels =
        static_cast<long long>(countOrZero(image, "width")) * countOrZero(image, "height");
    if (pixels > bestPixels) {
      bestPixels = pixels;
      best = std::move(url);
    }
  }
  return best;
}

// The members only the tags need: never a reason to fail the page.
void readTagMembers(const json& track, PageTrack& decoded) {
  decoded.trackNumber = countOrZero(track, "track_number");
  decoded.discNumber = countOrZero(track, "disc_number");
  if (auto ids = track.find("external_ids"); ids != track.end() && ids->is_object()) {
    decoded.isrc = textOrEmpty(*ids, "isrc");
  }
  auto album = track.find("album");
  if (album == track.end() || !album->is_object()) return;
  decoded.albumName = textOrEmpty(*album, "name");
  decoded.albumArtists = artistNames(*album);
  decoded.releaseDate = textOrEmpty(*album, "release_date");
  decoded.coverUrl = largestImageUrl(*album);
}

Result<PageTrack> decodeTrack(const json& track, std::string_view where) {
  PageTrack decoded;
  if (track.is_null()) return decoded;
  readTagMembers(track, decoded);
  if (auto ok = readJsonText(track, "name", where, decoded.name); !ok) return fail(ok.error());
  auto artists = readArray(track, "artists", where);
  if (!artists) return fail(artists.error());
  if (*artists == nullptr) return decoded;
  for (const json& artist : **artists) {
    std::string name;
    if (auto ok = checkObject(artist, std::string(where) + " artist"); !ok) return fail(ok.error());
    if (!artist.is_null()) {
      if (auto ok = readJsonText(artist, "name", std::string(where) + " artist", name); !ok) {
        return fail(ok.error());
      }
    }
    decoded.artists.push_back(std::move(name));
  }
  return decoded;
}

}  // namespace

std::string escapePathSegment(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string playlistUrl(std::string_view baseUrl, std::string_view playlistId) {
  return std::string(baseUrl) + "/v1/playlists/" + escapePathSegment(playlistId);
}

std::string tracksPageUrl(std::string_view baseUrl, std::string_view playlistId,
                          std::size_t offset) {
  return playlistUrl(baseUrl, playlistId) + "/tracks?limit=" +
         std::to_string(kTracksPageLimit) + "&offset=" + std::to_string(offset);
}

bool isRateLimited(int status) { return status == 429 || status == 503; }

std::chrono::seconds retryWait(const platform::HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (!equalsIgnoringCase(name, "Retry-After")) continue;
    const std::string_view seconds = trimBlanks(value);
    if (seconds.empty()) break;
    long long wait = 0;
    for (char c : seconds) {
      // A date, or anything else we cannot count on, gets the default wait.
      if (c < '0' || c > '9') return kDefaultRetryWait;
      wait = std::min<long long>(wait * 10 + (c - '0'), kMaxRetryWait.count());
    }
    return std::chrono::seconds(wait);
  }
  return kDefaultRetryWait;
}

Result<platform::HttpResponse> getWithRateLimitRetries(platform::HttpTransport& http,
                                                       const WebApiGet& get,
                                                       const Sleep& sleep) {
  platform::HttpRequest request;
  request.method = "GET";
  request.url = get.url;
  const std::string authorization = "Bearer " + std::string(get.accessToken);
  request.headers = {{"Authorization", authorization}};

  for (int retry = 0;; ++retry) {
    const bool mayRetry = retry < kMaxRateLimitRetries;
    request.readBody = [&get, mayRetry](int status) {
      if (status == 200) return true;
      if (mayRetry && isRateLimited(status)) return false;
      return get.readFailedBody;
    };
    Result<platform::HttpResponse> response = http.send(request);
    if (!response) {
      return std::unexpected(redactSecrets(response.error(), {get.accessToken, authorization}));
    }
    if (!mayRetry || !isRateLimited(response->status)) return response;

    const std::chrono::seconds wait = retryWait(*response);
    appLogger().warn().str("playlist", get.playlistId).integer("status", response->status)
        .integer("wait_seconds", wait.count()).integer("retry", retry + 1)
        .msg("Spotify Web API asked to slow down; retrying");
    sleep(wait);
  }
}

Result<PlaylistDetails> decodePlaylistDetails(std::string_view body) {
  Result<json> parsed = parseJson(body);
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;
  if (auto ok = checkObject(document, "playlist answer"); !ok) return fail(ok.error());

  PlaylistDetails details;
  if (document.is_null()) return details;
  if (auto name = document.find("name"); name != document.end() && name->is_string()) {
    details.name = name->get<std::string>();
  }
  if (auto images = document.find("images");
      images != document.end() && images->is_array() && !images->empty()) {
    const json& first = images->front();
    if (first.is_object()) {
      if (auto url = first.find("url"); url != first.end() && url->is_string()) {
        details.coverUrl = url->get<std::string>();
      }
    }
  }
  return details;
}

Result<TracksPage> decodeTracksPage(std::string_view body) {
  // A page holds a hundred tracks with much that is never read (markets, links, previews);
  // only the members read below are kept.
  Result<json> parsed = parseJsonKeeping(
      body, {"next", "items", "track", "name", "artists", "album", "release_date", "images",
             "url", "width", "height", "track_number", "disc_number", "external_ids", "isrc"});
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;
  if (auto ok = checkObject(document, "tracks page"); !ok) return fail(ok.error());

  TracksPage page;
  if (document.is_null()) return page;
  if (auto ok = readJsonText(document, "next", "tracks page", page.next); !ok) return fail(ok.error());
  auto items = readArray(document, "items", "tracks page");
  if (!items) return fail(items.error());
  if (*items == nullptr) return page;

  page.items.reserve((*items)->size());
  for (std::size_t i = 0; i < (*items)->size(); ++i) {
    const json& item = (**items)[i];
    const std::string where = "tracks page item " + std::to_string(i + 1);
    if (auto ok = checkObject(item, where); !ok) return fail(ok.error());
    const json* track = nullptr;
    if (item.is_object()) {
      if (auto it = item.find("track"); it != item.end()) track = &*it;
    }
    if (track == nullptr) {
      page.items.emplace_back();
      continue;
    }
    if (auto ok = checkObject(*track, where + " track"); !ok) return fail(ok.error());
    auto decoded = decodeTrack(*track, where + " track");
    if (!decoded) return fail(decoded.error());
    page.items.push_back(std::move(*decoded));
  }
  return page;
}

}  // namespace tunevane::spotify
