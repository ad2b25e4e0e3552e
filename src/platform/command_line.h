// Windows command lines built from argument vectors. Pure text work, usable (and testable)
// on every platform; only the Windows process launcher needs it at run time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tunevane::platform {

// One argument written so that the Microsoft C runtime (and CommandLineToArgvW) reads it
// back unchanged: left bare unless it is empty or holds a blank, tab, newline, vertical tab
// or double quote; inside the quotes, backslashes before a quote or before the closing
// quote are doubled and every quote is escaped.
std::string quoteWindowsArgument(std::string_view arg);

// The program followed by its arguments as one command line. The program is read back by
// simpler rules (no escapes at all), so it is only wrapped in quotes when it holds a blank.
std::string windowsCommandLine(std::string_view program, const std::vector<std::string>& args);

}  // namespace tunevane::platform
