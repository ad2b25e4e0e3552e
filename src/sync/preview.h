// A preview run: the run's own plan, handed to effects that only record, and a report of
// what a run would download, delete, remove and rewrite.
#pragma once

#include "library/run_context.h"
#include "services/catalogue/playlist_db.h"
#include "sync/effects.h"
#include "sync/resolve.h"

namespace tunevane {

// Resolves every playlist of `catalogue` through `source` and walks the plan a run would
// walk with recording effects; then logs per playlist what a run would download and
// delete, the folders the prune would remove, the lists it would rewrite, and the closing
// line. Changes nothing. Returns the steps recorded.
std::vector<RecordedStep> previewSync(const PlaylistsByDJ& catalogue, PlaylistSource& source,
                                      const std::string& baseDir);

}  // namespace tunevane
