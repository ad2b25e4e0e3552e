#include <string>
#include <vector>

#include "platform/env.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

std::optional<std::string> getEnv(std::string_view name) {
  const std::wstring wide = win32::widen(name);
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    DWORD n = GetEnvironmentVariableW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < buffer.size()) return win32::narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(n);
  }
}

Status setEnv(std::string_view name, std::string_view value) {
  // SetEnvironmentVariableW changes what children inherit; the C runtime's copy (used by
  // getenv) is kept in step too, for code that reads it.
  const std::wstring wideName = win32::widen(name);
  const std::wstring wideValue = win32::widen(value);
  if (!SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str())) {
    return fail(win32::lastError("SetEnvironmentVariable " + std::string(name)));
  }
  _wputenv_s(wideName.c_str(), wideValue.c_str());
  return {};
}

}  // namespace tunevane::platform
