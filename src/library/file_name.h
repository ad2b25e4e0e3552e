// Turning a track name into a file name.
#pragma once

#include <string>
#include <string_view>

namespace tunevane {

// The file-name form of a track name: separators and reserved characters become "-",
// white space is folded, trailing dots and blanks are dropped. Never fails.
std::string sanitizeFileName(std::string_view name);

}  // namespace tunevane
