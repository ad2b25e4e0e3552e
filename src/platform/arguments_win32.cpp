#include "platform/arguments.h"

// windows.h first: shellapi.h builds on it.
#include "platform/windows_support.h"

#include <shellapi.h>

namespace tunevane::platform {

std::vector<std::string> programArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 1; i < count; ++i) args.push_back(win32::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace tunevane::platform
