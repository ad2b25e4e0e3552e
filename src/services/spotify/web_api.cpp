#include "services/spotify/web_api.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <concepts>

#include "core/ascii.h"
#include "core/json_decode.h"
#include "core/json_reader.h"
#include "core/percent_encoding.h"
#include "core/redact.h"
#include "log/logger.h"

namespace tunevane::spotify {

namespace {

using nlohmann::json;


Status checkObject(const json& value, std::string_view what) {
  if (value.is_null() || value.is_object()) return {};
  return fail(std::string(what) + " is " + jsonKind(value) + ", expected an object");
}

// The tracks page is read in one pass (JsonReader): a page holds a hundred tracks with much
// that is never read (markets, links, previews), and a library lists thousands of pages.
// Members keep the last of repeated values, errors included, as a whole-document reader
// would; a fault of kind is kept while the rest of the text is still checked, so that
// what is not JSON fails as such.
using Kind = JsonReader::Kind;

std::string holds(std::string_view where, std::string_view key, Kind kind,
                  std::string_view expected) {
  return std::string(where) + " \"" + std::string(key) + "\" holds " +
         std::string(jsonKindName(kind)) + ", expected " + std::string(expected);
}

std::string isNotAnObject(std::string_view what, Kind kind) {
  return std::string(what) + " is " + std::string(jsonKindName(kind)) + ", expected an object";
}

// Passes over a value of another kind than the one expected, keeping `fault()` as the
// first fault found there. Null counts as absent, and what is not JSON fails the whole
// text instead.
template <typename Fault>
void skipOtherKind(JsonReader& in, Kind kind, std::string& error, Fault&& fault) {
  if (error.empty() && kind != Kind::null && kind != Kind::invalid) error = fault();
  in.skipValue();
}

// Where a fault lies ("tracks page item 3 track"), made only when there is one.
template <typename F>
concept Where = requires(const F& where) {
  { where() } -> std::convertible_to<std::string>;
};

// A text the listing depends on: absent or null is empty, another kind is an error.
void readText(JsonReader& in, std::string& field, std::string& error, const Where auto& where,
              std::string_view key) {
  field.clear();
  error.clear();
  const Kind kind = in.peek();
  if (kind == Kind::string) {
    in.readString(field);
    return;
  }
  skipOtherKind(in, kind, error, [&] { return holds(where(), key, kind, "a string"); });
}

// A text only the tags use: another kind is left empty.
void readLenientText(JsonReader& in, std::string& field) {
  field.clear();
  if (in.peek() == Kind::string) {
    in.readString(field);
  } else {
    in.skipValue();
  }
}

// A positive whole number that fits an int, or 0.
int readCount(JsonReader& in) {
  if (in.peek() != Kind::number) {
    in.skipValue();
    return 0;
  }
  std::string_view text;
  if (!in.readNumber(text) || text.size() > 7) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 1'000'000 ? value : 0;
}

// A length in milliseconds: a whole number below a day, or 0.
int readMilliseconds(JsonReader& in) {
  if (in.peek() != Kind::number) {
    in.skipValue();
    return 0;
  }
  std::string_view text;
  if (!in.readNumber(text) || text.empty() || text.size() > 8) return 0;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value < 86'400'000 ? value : 0;
}

// True only for true.
bool readFlag(JsonReader& in) {
  bool value = false;
  if (in.peek() == Kind::boolean) {
    in.readBoolean(value);
  } else {
    in.skipValue();
  }
  return value;
}

// Hands each member of the object that comes next to `member`, which reads or skips its
// value; a value of another kind is skipped. False when it was not an object.
template <typename Member>
bool readMembers(JsonReader& in, Member&& member) {
  if (in.peek() != Kind::object) {
    in.skipValue();
    return false;
  }
  in.enterObject();
  std::string_view key;
  while (in.nextMember(key)) member(key);
  return true;
}

// As readMembers, for each element of the array that comes next.
template <typename Element>
void readElements(JsonReader& in, Element&& element) {
  if (in.peek() != Kind::array) {
    in.skipValue();
    return;
  }
  in.enterArray();
  while (in.nextElement()) element();
}

// Names of the artist objects in an array; other kinds and nameless artists are skipped.
std::vector<std::string> readArtistNames(JsonReader& in) {
  std::vector<std::string> names;
  std::string name;
  readElements(in, [&] {
    name.clear();
    const bool artist = readMembers(in, [&](std::string_view key) {
      if (key == "name") {
        readLenientText(in, name);
      } else {
        in.skipValue();
      }
    });
    if (artist && !name.empty()) names.push_back(name);
  });
  return names;
}

// The address of the image with the most pixels, the first of equals.
std::string readLargestImageUrl(JsonReader& in) {
  std::string best;
  long long bestPixels = -1;
  std::string url;
  readElements(in, [&] {
    url.clear();
    long long width = 0;
    long long height = 0;
    const bool image = readMembers(in, [&](std::string_view key) {
      if (key == "url") {
        readLenientText(in, url);
      } else if (key == "width") {
        width = readCount(in);
      } else if (key == "height") {
        height = readCount(in);
      } else {
        in.skipValue();
      }
    });
    if (image && !url.empty() && width * height > bestPixels) {
      bestPixels = width * height;
      best = url;
    }
  });
  return best;
}

void readAlbum(JsonReader& in, PageTrack& track) {
  track.albumName.clear();
  track.albumArtists.clear();
  track.releaseDate.clear();
  track.coverUrl.clear();
  readMembers(in, [&](std::string_view key) {
    if (key == "name") {
      readLenientText(in, track.albumName);
    } else if (key == "artists") {
      track.albumArtists = readArtistNames(in);
    } else if (key == "release_date") {
      readLenientText(in, track.releaseDate);
    } else if (key == "images") {
      track.coverUrl = readLargestImageUrl(in);
    } else {
      in.skipValue();
    }
  });
}

void readIsrc(JsonReader& in, std::string& isrc) {
  isrc.clear();
  readMembers(in, [&](std::string_view key) {
    if (key == "isrc") {
      readLenientText(in, isrc);
    } else {
      in.skipValue();
    }
  });
}

// The track's artists: absent or null is none, an artist that is null has an empty name.
void readTrackArtists(JsonReader& in, std::vector<std::string>& artists, std::string& error,
                      const Where auto& where) {
  artists.clear();
  error.clear();
  const Kind kind = in.peek();
  if (kind != Kind::array) {
    skipOtherKind(in, kind, error, [&] { return holds(where(), "artists", kind, "an array"); });
    return;
  }
  const auto artistWhere = [&where] { return where() + " artist"; };
  std::string name;
  std::string nameError;
  in.enterArray();
  while (in.nextElement()) {
    const Kind artist = in.peek();
    if (!error.empty() || artist != Kind::object) {
      if (error.empty() && artist == Kind::null) artists.emplace_back();
      skipOtherKind(in, artist, error, [&] { return isNotAnObject(artistWhere(), artist); });
      continue;
    }
    name.clear();
    nameError.clear();
    readMembers(in, [&](std::string_view key) {
      if (key == "name") {
        readText(in, name, nameError, artistWhere, "name");
      } else {
        in.skipValue();
      }
    });
    if (!nameError.empty()) {
      error = nameError;
    } else {
      artists.push_back(name);
    }
  }
}

// At a track object; `error` is its first fault, the name's before the artists'.
void readTrack(JsonReader& in, PageTrack& track, std::string& error, const Where auto& where) {
  std::string nameError;
  std::string artistsError;
  readMembers(in, [&](std::string_view key) {
    if (key == "name") {
      readText(in, track.name, nameError, where, "name");
    } else if (key == "artists") {
      readTrackArtists(in, track.artists, artistsError, where);
    } else if (key == "album") {
      readAlbum(in, track);
    } else if (key == "track_number") {
      track.trackNumber = readCount(in);
    } else if (key == "disc_number") {
      track.discNumber = readCount(in);
    } else if (key == "external_ids") {
      readIsrc(in, track.isrc);
    } else if (key == "duration_ms") {
      track.durationMs = readMilliseconds(in);
    } else if (key == "explicit") {
      track.explicitContent = readFlag(in);
    } else {
      in.skipValue();
    }
  });
  error = !nameError.empty() ? std::move(nameError) : std::move(artistsError);
}

// The items array; `error` is the first item's fault.
void readItems(JsonReader& in, std::vector<PageTrack>& items, std::string& error) {
  items.clear();
  error.clear();
  const Kind kind = in.peek();
  if (kind != Kind::array) {
    skipOtherKind(in, kind, error, [&] { return holds("tracks page", "items", kind, "an array"); });
    return;
  }
  items.reserve(kTracksPageLimit);
  std::string trackError;
  std::size_t position = 0;
  in.enterArray();
  while (in.nextElement()) {
    const auto where = [position = ++position] {
      return "tracks page item " + std::to_string(position);
    };
    const auto trackWhere = [&where] { return where() + " track"; };
    const Kind item = in.peek();
    if (!error.empty() || item != Kind::object) {
      if (error.empty() && item == Kind::null) items.emplace_back();
      skipOtherKind(in, item, error, [&] { return isNotAnObject(where(), item); });
      continue;
    }
    PageTrack track;
    trackError.clear();
    readMembers(in, [&](std::string_view key) {
      if (key != "track") {
        in.skipValue();
        return;
      }
      track = PageTrack();
      trackError.clear();
      const Kind value = in.peek();
      if (value == Kind::object) {
        readTrack(in, track, trackError, trackWhere);
      } else {
        skipOtherKind(in, value, trackError, [&] { return isNotAnObject(trackWhere(), value); });
      }
    });
    if (!trackError.empty()) {
      error = trackError;
    } else {
      items.push_back(std::move(track));
    }
  }
}

}  // namespace

std::string escapePathSegment(std::string_view id) {
  return percentEncode(id, [](unsigned char c) { return isUnreservedUrlByte(c) && c != '.'; });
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

std::chrono::seconds askedWait(const net::HttpResponse& response) {
  // Far beyond any wait we would take, and far from overflowing.
  constexpr long long kCeiling = 1'000'000'000'000LL;
  const std::optional<std::string> value = response.header("Retry-After");
  if (!value) return kDefaultRetryWait;
  const std::string_view seconds = trimAsciiBlanks(*value);
  if (seconds.empty()) return kDefaultRetryWait;
  long long wait = 0;
  for (char c : seconds) {
    // A date, or anything else we cannot count on, gets the default wait.
    if (c < '0' || c > '9') return kDefaultRetryWait;
    wait = std::min<long long>(wait * 10 + (c - '0'), kCeiling);
  }
  return std::chrono::seconds(wait);
}

std::chrono::seconds retryWait(const net::HttpResponse& response) {
  return std::min(askedWait(response), kMaxRetryWait);
}

Result<net::HttpResponse> getWithRateLimitRetries(net::HttpTransport& http,
                                                       const WebApiGet& get,
                                                       const Sleep& sleep) {
  net::HttpRequest request;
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
    Result<net::HttpResponse> response = http.send(request);
    if (!response) {
      return std::unexpected(redactSecrets(response.error(), {get.accessToken, authorization}));
    }
    if (!mayRetry || !isRateLimited(response->status)) return response;

    // A wait of hours is the app's client ID being rate-limited, not a busy moment:
    // waiting a little three times over would hold the playlist and fail all the same.
    if (const std::chrono::seconds asked = askedWait(*response); asked > kMaxRetryWait) {
      appLogger().error().str("playlist", get.playlistId).integer("status", response->status)
          .integer("wait_seconds", asked.count())
          .msg("Spotify Web API asks to wait " + std::to_string(asked.count()) +
               " seconds, longer than Tunevane waits; not retrying. The app's Spotify client "
               "ID is rate-limited: use your own through SPOTIFY_CLIENT_ID and "
               "SPOTIFY_CLIENT_SECRET (see the README), or run again later");
      return response;
    }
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
  JsonReader in(body);
  TracksPage page;
  std::string documentError;
  std::string nextError;
  std::string itemsError;
  const Kind kind = in.peek();
  if (kind == Kind::object) {
    readMembers(in, [&](std::string_view key) {
      if (key == "next") {
        readText(in, page.next, nextError, [] { return std::string("tracks page"); }, "next");
      } else if (key == "items") {
        readItems(in, page.items, itemsError);
      } else {
        in.skipValue();
      }
    });
  } else {
    skipOtherKind(in, kind, documentError, [&] { return isNotAnObject("tracks page", kind); });
  }
  if (!in.finish()) return fail(invalidJsonText(body, in));
  for (std::string* error : {&documentError, &nextError, &itemsError}) {
    if (!error->empty()) return fail(std::move(*error));
  }
  return page;
}

}  // namespace tunevane::spotify
