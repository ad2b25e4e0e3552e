#include <string>

#include "platform/windows_support.h"
#include "process_child.h"

namespace tunevane::testing {

std::string systemErrorMode() { return std::to_string(GetErrorMode()); }

bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace tunevane::testing
