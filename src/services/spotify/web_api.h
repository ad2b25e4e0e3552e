// Requests to the Spotify Web API for one playlist: its details and its tracks pages.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "net/http.h"

namespace tunevane::spotify {

// The ID as one path segment: every byte but letters, digits, "-", "_" and "~" is
// percent-encoded, so "/", "?", "#", "%" and dots cannot make the address name another
// endpoint. Base62 IDs stay as they are.
std::string escapePathSegment(std::string_view id);

// `baseUrl`/v1/playlists/<ID>
std::string playlistUrl(std::string_view baseUrl, std::string_view playlistId);
// `baseUrl`/v1/playlists/<ID>/tracks?limit=100&offset=<offset> (query keys sorted)
std::string tracksPageUrl(std::string_view baseUrl, std::string_view playlistId,
                          std::size_t offset);

inline constexpr std::size_t kTracksPageLimit = 100;

// Answers that mean "too many requests just now": asked again after a wait.
inline constexpr int kMaxRateLimitRetries = 3;
inline constexpr std::chrono::seconds kMaxRetryWait{30};
inline constexpr std::chrono::seconds kDefaultRetryWait{1};
bool isRateLimited(int status);

// How long a rate-limited answer asks us to wait: its Retry-After seconds;
// kDefaultRetryWait when it names none we can read.
std::chrono::seconds askedWait(const net::HttpResponse& response);

// askedWait, at most kMaxRetryWait.
std::chrono::seconds retryWait(const net::HttpResponse& response);

using Sleep = std::function<void(std::chrono::seconds)>;

struct WebApiGet {
  std::string url;
  std::string_view accessToken;  // sent as the bearer token; never logged
  std::string_view playlistId;   // names the playlist in the retry lines
  // Keep the body of a final answer other than 200 (it is logged); otherwise it is left
  // unread.
  bool readFailedBody = false;
};

// Sends the GET with the bearer token. A rate-limited answer (429, 503) is asked again
// after retryWait, at most kMaxRateLimitRetries times, with one warn line per retry; the
// last answer is returned whatever it is. One that asks for more than kMaxRetryWait is
// returned at once, after an error line naming the wait and what to do. Fails only when no answer arrived; the error
// never holds the token.
Result<net::HttpResponse> getWithRateLimitRetries(net::HttpTransport& http,
                                                       const WebApiGet& get,
                                                       const Sleep& sleep);

// What a playlist answer tells about the playlist.
struct PlaylistDetails {
  std::optional<std::string> name;  // set when `name` is a text
  std::string coverUrl;             // the first image's `url`, when a non-empty text
};

// A JSON object (null reads as one without members); anything else fails. Every member
// is optional and read leniently.
Result<PlaylistDetails> decodePlaylistDetails(std::string_view body);

struct PageTrack {
  std::string name;
  std::vector<std::string> artists;  // artist names in the service's order
  // What the file is tagged with. Read leniently: a member of another kind than expected
  // is left empty instead of failing the page, since the listing does not depend on it.
  std::string albumName;
  std::vector<std::string> albumArtists;
  std::string releaseDate;  // the album's
  int trackNumber = 0;      // 0: absent
  int discNumber = 0;
  std::string isrc;         // external_ids.isrc
  std::string coverUrl;     // the album image with the most pixels (the first of equals)
  // What the choice among a search's results weighs, read as leniently.
  int durationMs = 0;            // duration_ms; 0: absent
  bool explicitContent = false;  // explicit
};

struct TracksPage {
  std::vector<PageTrack> items;  // a null item, or one without `track`, is an empty track
  std::string next;              // empty on the last page
};

// A tracks page: missing or null members read as empty, null reads as an empty page; a
// member of another kind than expected fails.
Result<TracksPage> decodeTracksPage(std::string_view body);

}  // namespace tunevane::spotify
