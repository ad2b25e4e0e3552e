// Reads the catalogue table from the Supabase REST interface and groups it by DJ.
#pragma once

#include <string_view>
#include <vector>

#include "core/error.h"
#include "net/http.h"
#include "services/catalogue/playlist_db.h"

namespace tunevane {

// GETs baseUrl + "/rest/v1/playlists?apikey=<key>" and groups the rows by their exact `dj`
// text, keeping response order. A status other than 200 is logged and gives an empty
// catalogue without an error; no response, a broken body or a body that is not an array
// of rows is logged and returned as the error. The key never appears in the log.
Result<PlaylistsByDJ> getPlaylistsFromSupabase(net::HttpTransport& http,
                                               std::string_view baseUrl,
                                               std::string_view apiKey);

// Strict decoding of the catalogue body: a JSON array (or null: no rows) of objects whose
// keys playlist_id, dj and playlist_name are texts and image is a text or null. Other keys
// are ignored, missing ones leave their field empty, null elements are skipped.
Result<std::vector<PlaylistDB>> decodeCatalogue(std::string_view body);

// A query parameter value escaped for a URL: letters, digits and "-_.~" stay, a space
// becomes '+', every other byte becomes %XX.
std::string queryEscape(std::string_view value);

}  // namespace tunevane
