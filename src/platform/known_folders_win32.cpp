#include "platform/known_folders.h"

#include <initializer_list>
#include <optional>

// clang-format off
#include "platform/windows_support.h"  // first: the shell headers need the Windows types
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

namespace tunevane::platform {

namespace {

std::optional<std::string> knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  // Not verified: whether "playlists" exists there is asked afterwards anyway, and a
  // folder is never made by asking.
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path);
  std::optional<std::string> out;
  if (SUCCEEDED(result) && path != nullptr && path[0] != L'\0') out = win32::narrow(path);
  CoTaskMemFree(path);
  return out;
}

}  // namespace

std::vector<std::string> userKnownFolders() {
  std::vector<std::string> out;
  for (const KNOWNFOLDERID* id : {&FOLDERID_Desktop, &FOLDERID_Music, &FOLDERID_Documents}) {
    if (std::optional<std::string> folder = knownFolder(*id)) out.push_back(std::move(*folder));
  }
  return out;
}

}  // namespace tunevane::platform
