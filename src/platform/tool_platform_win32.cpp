#include "platform/tool_platform.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

std::string currentFolder() {
  const DWORD size = GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring folder(size, L'\0');
  const DWORD length = GetCurrentDirectoryW(size, folder.data());
  if (length == 0 || length >= size) return {};
  folder.resize(length);
  return win32::narrow(folder);
}

}  // namespace

ToolPlatform nativeToolPlatform() {
  return {true, PathStyle::windows, ';', systemFolder(), currentFolder()};
}

std::string systemFolder() {
  wchar_t folder[MAX_PATH + 1];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return "C:\\Windows\\System32";
  return win32::narrow(std::wstring_view(folder, length));
}

std::string consoleProgramText(std::string_view bytes) {
  // The children share our console and write in its output code page; without a console
  // they fall back to the OEM code page.
  UINT codePage = GetConsoleOutputCP();
  if (codePage == 0) codePage = GetOEMCP();
  return win32::fromCodePage(bytes, codePage);
}

}  // namespace tunevane::platform
