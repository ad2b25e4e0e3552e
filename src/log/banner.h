// The product banner shown when the program starts.
#pragma once

#include <string_view>

namespace tunevane {

// The banner as printed, without the final line break that ShowBanner adds.
extern const std::string_view kBanner;

// Clears the console, then writes the banner and a line break to standard output.
void ShowBanner();

}  // namespace tunevane
