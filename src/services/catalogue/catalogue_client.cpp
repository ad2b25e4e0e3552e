#include "services/catalogue/catalogue_client.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

#include "core/json_decode.h"
#include "core/percent_encoding.h"
#include "core/redact.h"
#include "log/logger.h"

namespace tunevane {

namespace {

using nlohmann::json;

Result<PlaylistDB> decodeRow(const json& row, size_t index) {
  PlaylistDB playlist;
  std::string image;
  const std::pair<const char*, std::string*> fields[] = {{"playlist_id", &playlist.ID},
                                                         {"dj", &playlist.DJ},
                                                         {"playlist_name", &playlist.Name},
                                                         {"image", &image}};
  // A missing or null member leaves the field as it is; any other kind rejects the row.
  const std::string where = "catalogue row " + std::to_string(index) + ":";
  for (const auto& [key, field] : fields) {
    if (auto read = readJsonText(row, key, where, *field); !read) return std::unexpected(read.error());
  }
  // Only a text makes an image; null or no key leaves the row without one.
  if (auto it = row.find("image"); it != row.end() && it->is_string()) {
    playlist.Image = std::move(image);
  }
  return playlist;
}

}  // namespace

std::string queryEscape(std::string_view value) {
  std::string out;
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreservedUrlByte(byte)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      appendPercentEncoded(out, byte);
    }
  }
  return out;
}

Result<std::vector<PlaylistDB>> decodeCatalogue(std::string_view body) {
  Result<json> parsed = parseJson(body);
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;

  std::vector<PlaylistDB> rows;
  if (document.is_null()) return rows;
  if (!document.is_array()) {
    return fail("catalogue is " + jsonKind(document) + ", expected an array of rows");
  }
  rows.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) {
    const json& element = document[i];
    // A null element carries no row; it is passed over rather than failing the catalogue.
    if (element.is_null()) continue;
    if (!element.is_object()) {
      return fail("catalogue row " + std::to_string(i + 1) + " is " + jsonKind(element) +
                  ", expected an object");
    }
    auto row = decodeRow(element, i + 1);
    if (!row) return std::unexpected(row.error());
    rows.push_back(std::move(*row));
  }
  return rows;
}

Result<PlaylistsByDJ> getPlaylistsFromSupabase(net::HttpTransport& http,
                                               std::string_view baseUrl,
                                               std::string_view apiKey) {
  appLogger().info().msg("Fetching playlists from Supabase...");

  net::HttpRequest request;
  request.method = "GET";
  const std::string escapedKey = queryEscape(apiKey);
  request.url = std::string(baseUrl) + "/rest/v1/playlists?apikey=" + escapedKey;
  // Only the rows are read: any other answer is logged by its status alone, and its body,
  // however large or slow, is never waited for.
  request.readBody = [](int status) { return status == 200; };

  auto response = http.send(request);
  if (!response) {
    // Whatever the transport says goes to the log: make sure the key is not in it.
    Error error = redactSecrets(response.error(), {apiKey, escapedKey});
    appLogger().error().err(error).msg("Error making GET request to Supabase");
    return std::unexpected(std::move(error));
  }

  if (response->status != 200) {
    appLogger().error().integer("status", response->status)
        .msg("Unexpected response from Supabase");
    return PlaylistsByDJ{};
  }

  if (response->bodyError) {
    Error error = redactSecrets(*response->bodyError, {apiKey, escapedKey});
    appLogger().error().err(error).msg("Error reading Supabase response body");
    return std::unexpected(std::move(error));
  }

  auto rows = decodeCatalogue(response->body);
  if (!rows) {
    appLogger().error().err(rows.error()).msg("Error parsing Supabase JSON");
    return std::unexpected(rows.error());
  }

  PlaylistsByDJ grouped;
  for (PlaylistDB& row : *rows) {
    auto shared = std::make_shared<const PlaylistDB>(std::move(row));
    grouped[shared->DJ].push_back(std::move(shared));
  }
  appLogger().info().integer("djs", static_cast<std::int64_t>(grouped.size()))
      .msg("Playlists grouped by DJ");
  return grouped;
}

}  // namespace tunevane
