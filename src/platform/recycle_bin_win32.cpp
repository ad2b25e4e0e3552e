#include "platform/windows_support.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "platform/fs.h"
#include "platform/recycle_bin.h"

namespace tunevane::platform {

namespace {

std::string hexCode(unsigned long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", value);
  return text;
}

// The system's words and the code, so that a report can be looked up. The shell answers
// with its own DE_ codes (0x71 to 0x88, 0x402, 0x10000), which the system's table does
// not hold; anything else is a system error code.
std::string shellFailure(int code) {
  const auto value = static_cast<unsigned long>(code);
  const bool ownCode = (value >= 0x71 && value <= 0x88) || value == 0x402 || value == 0x10000;
  const std::string text = ownCode ? std::string() : win32::systemMessage(value);
  return (text.empty() ? "the shell failed" : text) + " (code " + hexCode(value) + ")";
}

Error refusal(const std::string& path, std::string why) {
  return Error("move " + path + " to the recycle bin: no recycle bin here can take it: " + why,
               RecycleBinRefusal::noRecycleBin);
}

// The shell takes no "\\?\" paths: the plain form of one.
std::wstring plainForm(std::wstring full) {
  if (full.starts_with(L"\\\\?\\UNC\\")) return L"\\\\" + full.substr(8);
  if (full.starts_with(L"\\\\?\\")) return full.substr(4);
  return full;
}

}  // namespace

Status moveToRecycleBin(const std::string& path) {
  const std::string what = "move " + path + " to the recycle bin: ";
  if (Result<EntryKind> there = statPath(path); !there) return fail(Error::wrap(what, there.error()));
  Result<std::wstring> full = win32::fullPath(path);
  if (!full) return fail(Error::wrap(what, full.error()));
  const std::wstring entry = plainForm(*full);
  if (entry.size() >= MAX_PATH) {
    return fail(what + "the path is longer than the shell takes (" +
                std::to_string(MAX_PATH - 1) + " characters)");
  }

  // Where the shell cannot recycle it deletes for good and still reports success: a drive
  // without a recycle bin (and, under Wine, a home without a usable trash) is refused
  // before anything is asked of it.
  wchar_t root[MAX_PATH + 1];
  if (!GetVolumePathNameW(entry.c_str(), root, MAX_PATH + 1)) {
    const DWORD error = GetLastError();
    return fail(Error::wrap(what, Error(win32::lastError("volume of " + path, error).message() +
                                            " (error " + std::to_string(error) + ")")));
  }
  SHQUERYRBINFO bin{};
  bin.cbSize = sizeof bin;
  if (const HRESULT hr = SHQueryRecycleBinW(root, &bin); FAILED(hr)) {
    const std::string text = win32::systemMessage(static_cast<DWORD>(hr));
    return fail(refusal(path, "the recycle bin of " + win32::narrow(root) + " cannot be read: " +
                                  (text.empty() ? "no text" : text) + " (HRESULT " +
                                  hexCode(static_cast<unsigned long>(hr)) + ")"));
  }

  // An item that the bin still cannot take (too large for it, or its move fails) would
  // be deleted for good; with the nuke warning the shell asks instead of deleting, and
  // any answer but yes (no answer at all, with no one to give it) aborts the operation.
  std::wstring from = entry;
  from.push_back(L'\0');  // a list of names, ended by an empty one
  SHFILEOPSTRUCTW operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI |
                     FOF_WANTNUKEWARNING;
  const int code = SHFileOperationW(&operation);
  if (operation.fAnyOperationsAborted) {
    return fail(refusal(path, "the shell would have deleted it for good"));
  }
  if (code != 0) return fail(what + shellFailure(code));
  if (Result<EntryKind> still = statPath(path); still) {
    return fail(what + "the shell reported success but left it in place");
  }
  return {};
}

}  // namespace tunevane::platform
