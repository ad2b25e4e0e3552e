// Catalogues for tests, grouped by DJ as the catalogue client groups them.
#pragma once

#include <memory>
#include <vector>

#include "services/catalogue/playlist_db.h"

namespace tunevane::testing {

// The rows grouped by their DJ, each DJ's rows in the given order.
inline PlaylistsByDJ catalogueOf(const std::vector<PlaylistDB>& rows) {
  PlaylistsByDJ catalogue;
  for (const PlaylistDB& row : rows) catalogue[row.DJ].push_back(std::make_shared<PlaylistDB>(row));
  return catalogue;
}

}  // namespace tunevane::testing
