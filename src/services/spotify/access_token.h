// The application token for the Spotify Web API (client-credentials grant).
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"
#include "net/http.h"
#include "platform/env.h"

namespace tunevane {

// Requests a token from the accounts service at `accountsBaseUrl`. The credentials come
// from SPOTIFY_CLIENT_ID / SPOTIFY_CLIENT_SECRET, each falling back to its SPOTIPY_
// twin; when either half is still missing, the fallback pair replaces both. A text
// access_token is returned as it is, the empty text included; everything else is an
// error. Logs nothing but one debug line, and never the credentials or the token.
Result<std::string> getSpotifyAccessToken(net::HttpTransport& http,
                                          const platform::Environment& env,
                                          std::string_view accountsBaseUrl,
                                          std::string_view fallbackClientId,
                                          std::string_view fallbackClientSecret);

}  // namespace tunevane
