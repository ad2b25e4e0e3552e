#include "library/file_name.h"

namespace tunevane {

// Provisional until the track file rules land.
std::string sanitizeFileName(std::string_view name) { return std::string(name); }

}  // namespace tunevane
