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
  if (name.empty() || name.find('\0') != std::string_view::npos ||
      value.find('\0') != std::string_view::npos) {
    return fail(win32::lastError("SetEnvironmentVariable " + std::string(name),
                                 ERROR_INVALID_PARAMETER));
  }
  // The C runtime's copy (used by getenv) is kept in step, for code that reads it. It
  // cannot hold an empty value: given one, the runtime removes the variable, from the
  // process environment too. So the runtime goes first and SetEnvironmentVariableW, which
  // decides what getEnv and every child see, has the last word: "" stays a set, empty
  // value.
  const std::wstring wideName = win32::widen(name);
  const std::wstring wideValue = win32::widen(value);
  _wputenv_s(wideName.c_str(), wideValue.c_str());
  if (!SetEnvironmentVariableW(wideName.c_str(), wideValue.c_str())) {
    return fail(win32::lastError("SetEnvironmentVariable " + std::string(name)));
  }
  return {};
}

}  // namespace tunevane::platform
