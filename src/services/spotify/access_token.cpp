#include "services/spotify/access_token.h"

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/json_decode.h"
#include "core/redact.h"
#include "log/logger.h"

namespace tunevane {

namespace {
using nlohmann::json;
}  // namespace

Result<std::string> getSpotifyAccessToken(net::HttpTransport& http,
                                          const platform::Environment& env,
                                          std::string_view accountsBaseUrl,
                                          std::string_view fallbackClientId,
                                          std::string_view fallbackClientSecret) {
  std::string clientId = platform::firstSetValue(env, {"SPOTIFY_CLIENT_ID", "SPOTIPY_CLIENT_ID"});
  std::string clientSecret =
      platform::firstSetValue(env, {"SPOTIFY_CLIENT_SECRET", "SPOTIPY_CLIENT_SECRET"});
  // The fallback credentials are one application's pair: never mix a half of it with a
  // half from the environment.
  if (clientId.empty() || clientSecret.empty()) {
    clientId = fallbackClientId;
    clientSecret = fallbackClientSecret;
  }

  appLogger().debug().msg("getting spotify ACCESS_TOKEN ...");

  const std::string credentials = base64Encode(clientId + ":" + clientSecret);
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::string(accountsBaseUrl) + "/api/token";
  request.headers = {{"Authorization", "Basic " + credentials},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = "grant_type=client_credentials";
  // A refusal is reported by its status text alone; its body is never waited for.
  request.readBody = [](int status) { return status == 200; };

  auto response = http.send(request);
  // The caller logs what comes back: keep the credentials out of it.
  const auto withoutCredentials = [&](Error error) {
    return std::unexpected(redactSecrets(std::move(error), {clientId, clientSecret, credentials}));
  };
  if (!response) return withoutCredentials(response.error());

  if (response->status != 200) {
    const std::string status = response->statusText.empty()
                                   ? net::statusText(response->status)
                                   : response->statusText;
    return fail("failed to get access token: " + status);
  }
  if (response->bodyError) {
    return withoutCredentials(*response->bodyError);
  }

  Result<json> parsed = parseJson(response->body);
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;
  // null reads as an object without members, so it ends at the missing token below.
  if (!document.is_null() && !document.is_object()) {
    return fail("access token response is " + jsonKind(document) + ", expected an object");
  }
  if (document.is_object()) {
    auto it = document.find("access_token");
    if (it != document.end() && it->is_string()) return it->get<std::string>();
  }
  return fail("access token missing from response");
}

}  // namespace tunevane
