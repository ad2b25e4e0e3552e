// Values fixed when the program is built (see build-input/).
#pragma once

#include <string_view>

namespace tunevane::settings {

extern const std::string_view catalogueBaseUrl;
extern const std::string_view catalogueApiKey;
extern const std::string_view spotifyAccountsBaseUrl;
extern const std::string_view spotifyApiBaseUrl;
extern const std::string_view fallbackClientId;
extern const std::string_view fallbackClientSecret;
extern const std::string_view defaultSpotifyCoverUrl;
extern const std::string_view youtubeCoverUrl;

// The environment file compiled into the program; may be empty.
extern const std::string_view embeddedEnv;

}  // namespace tunevane::settings
