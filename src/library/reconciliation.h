// The folder names the catalogue's rows stand for under the library's base directory.
#pragma once

#include <string>
#include <string_view>

#include "core/path.h"
#include "library/folder_name.h"

namespace tunevane {

// True when a DJ name from the catalogue can be a folder of its own directly under the
// base directory: one plain path element. Rows of any other DJ are left out of the run.
bool isUsableDJName(std::string_view dj, PathStyle style = nativePathStyle());

}  // namespace tunevane
