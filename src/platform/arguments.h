// The program's command-line arguments, UTF-8 on every platform.
#pragma once

#include <string>
#include <vector>

namespace tunevane::platform {

// The arguments after the program's name. On Windows they are read from the wide
// command line, not from `argv` (which holds them in the ANSI code page).
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace tunevane::platform
