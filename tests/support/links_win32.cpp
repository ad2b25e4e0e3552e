/*
 * Makes links on Windows, where a symbolic link may be refused to an ordinary user. Paths are
 * first made absolute, then makeSymlink tries the system call and checks that a link really
 * appeared. For directories, makeJunction is the fallback: it creates an empty directory and
 * writes the reparse data into it by hand, removing the directory again if a later step fails. An
 * empty string means success throughout; otherwise it is the reason.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "support/links.h"
#include "platform/windows_support.h"

namespace tunevane::testing {

namespace {

using platform::win32::lastError;
using platform::win32::widen;

// Junction targets are stored as given, so they need a full path with backslashes. If the path
// cannot be resolved, the converted input is returned as it is.
std::wstring absolute(const std::string& path) {
  std::wstring wide = widen(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                   nullptr);
  return n == 0 ? wide : std::wstring(buffer.data(), n);
}

constexpr DWORD kAllowUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
constexpr DWORD kSetReparsePoint = 0x000900A4;  // FSCTL_SET_REPARSE_POINT

// The attributes are those of the link itself, so a link whose target is missing still counts.
bool isReparsePoint(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

std::string makeSymlink(const std::string& target, const std::string& link, DWORD flags) {
  const std::wstring from = absolute(link);
  const std::wstring to = absolute(target);
  bool made = CreateSymbolicLinkW(from.c_str(), to.c_str(), flags | kAllowUnprivileged);
  // Systems that do not know the unprivileged flag reject it as an invalid parameter, so the call
  // is repeated without it.
  if (!made && GetLastError() == ERROR_INVALID_PARAMETER) {
    made = CreateSymbolicLinkW(from.c_str(), to.c_str(), flags);
  }
  if (!made) return lastError("CreateSymbolicLink").message();
  // Some systems report success without making anything.
  if (!isReparsePoint(from)) return "CreateSymbolicLink made no link";
  return {};
}

// A junction: an empty directory with a mount-point reparse point that names the target.
std::string makeJunction(const std::string& target, const std::string& link) {
  const std::wstring from = absolute(link);
  const std::wstring substitute = L"\\??\\" + absolute(target);
  const std::wstring print = absolute(target);
  if (!CreateDirectoryW(from.c_str(), nullptr)) return lastError("CreateDirectory").message();
  // Backup semantics are required to open a directory at all.
  platform::win32::ScopedHandle handle(
      CreateFileW(from.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) {
    // The reason is taken before the cleanup, which could overwrite the last error.
    std::string why = lastError("open junction").message();
    RemoveDirectoryW(from.c_str());
    return why;
  }
  // Mount-point reparse data: tag, sizes, then both names each ended by a NUL.
  const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
  const size_t printBytes = print.size() * sizeof(wchar_t);
  const size_t pathBytes = substituteBytes + printBytes + 2 * sizeof(wchar_t);
  // Eight bytes of header, eight for the four name fields, then the names. For C:\t the substitute
  // name takes 16 bytes and the print name 8, so pathBytes is 28 and the buffer 44.
  std::vector<unsigned char> buffer(8 + 8 + pathBytes, 0);
  auto put16 = [&](size_t at, size_t value) {
    const auto v = static_cast<unsigned short>(value);
    std::memcpy(buffer.data() + at, &v, 2);
  };
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  std::memcpy(buffer.data(), &tag, 4);
  // The length leaves out the 8-byte header: 36 in the example, with the print name at offset 18.
  put16(4, 8 + pathBytes);                          // reparse data length
  put16(8, 0);                                      // substitute name offset
  put16(10, substituteBytes);                       // substitute name length
  put16(12, substituteBytes + sizeof(wchar_t));     // print name offset
  put16(14, printBytes);                            // print name length
  std::memcpy(buffer.data() + 16, substitute.data(), substituteBytes);
  std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), print.data(), printBytes);
  DWORD returned = 0;
  if (!DeviceIoControl(handle.get(), kSetReparsePoint, buffer.data(),
                       static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr)) {
    std::string why = lastError("FSCTL_SET_REPARSE_POINT").message();
    // The directory is open without sharing, so the handle must be closed before it can be
    // removed.
    handle.reset();
    RemoveDirectoryW(from.c_str());
    return why;
  }
  handle.reset();
  if (!isReparsePoint(from)) {
    RemoveDirectoryW(from.c_str());
    return "FSCTL_SET_REPARSE_POINT made no junction";
  }
  return {};
}

}  // namespace

std::string makeDirectoryLink(const std::string& target, const std::string& link) {
  std::string symlinkWhy = makeSymlink(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
  if (symlinkWhy.empty()) return {};
  std::string junctionWhy = makeJunction(target, link);
  if (junctionWhy.empty()) return {};
  // Both attempts failed, so both reasons are reported.
  return symlinkWhy + "; " + junctionWhy;
}

// Junctions work only for directories, so a file link has no fallback.
std::string makeFileLink(const std::string& target, const std::string& link) {
  return makeSymlink(target, link, 0);
}

}  // namespace tunevane::testing
