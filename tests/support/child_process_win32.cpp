// windows.h must come before shellapi.h.
#include "platform/windows_support.h"

#include <shellapi.h>

#include <algorithm>

#include "support/child_process.h"

namespace tunevane::testing {

namespace {
void writeAll(DWORD which, std::string_view data) {
  HANDLE handle = GetStdHandle(which);
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 20));
    if (!WriteFile(handle, data.data(), chunk, &written, nullptr)) return;
    data.remove_prefix(written);
  }
}
}  // namespace

std::vector<std::string> ownArguments() {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(platform::win32::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::string ownExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return platform::win32::narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<int> ownOpenDescriptors() { return {}; }

StrayDescriptor::StrayDescriptor() = default;
StrayDescriptor::~StrayDescriptor() = default;

void writeStdout(std::string_view data) { writeAll(STD_OUTPUT_HANDLE, data); }
void writeStderr(std::string_view data) { writeAll(STD_ERROR_HANDLE, data); }

}  // namespace tunevane::testing
