// Making links for file-system tests; what the system offers differs per platform.
#pragma once

#include <string>

namespace tunevane::testing {

// Makes `link` a link to the directory `target`: a symbolic link, or on Windows a
// junction when symbolic links are refused. Returns "" on success, else why it failed.
std::string makeDirectoryLink(const std::string& target, const std::string& link);

// Makes `link` a symbolic link to the file `target`. Returns "" or why it failed.
std::string makeFileLink(const std::string& target, const std::string& link);

}  // namespace tunevane::testing
