// Bringing one of the DJ-software files (a playlist's list, the library's collection) up
// to date on disk.
#pragma once

#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane {

// Whether `path` holds exactly `text` (a file that cannot be read does not).
bool holdsText(const std::string& path, std::string_view text);

enum class FileUpdate { unchanged, written };

// Leaves `path` as it is when it holds exactly `text`; else writes `text` under a
// temporary name beside it ("<name>.part", which the folder tidying removes should a run
// end before the move) and moves it into place, so the file is never seen half written.
Result<FileUpdate> updateTextFile(const std::string& path, std::string_view text);

}  // namespace tunevane
