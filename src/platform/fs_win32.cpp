#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/fs_checks.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

using win32::lastError;
using win32::narrow;
using win32::widen;

// Reparse tags with this bit (symbolic links, junctions) stand for another name; the
// others (cloud placeholders, deduplicated files) are ordinary files and folders.
constexpr DWORD kNameSurrogateBit = 0x20000000;

bool startsWith(std::wstring_view text, std::wstring_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Length of "server\share" at the start of `text`.
size_t shareLength(std::wstring_view text) {
  const size_t server = text.find(L'\\');
  if (server == std::wstring_view::npos) return text.size();
  const size_t share = text.find(L'\\', server + 1);
  return share == std::wstring_view::npos ? text.size() : share;
}

// Length of the volume part that stays when elements are taken off: "C:\",
// "\\server\share", the same behind "\\?\" or "\\?\UNC\"; 0 for anything else.
size_t rootLength(std::wstring_view full) {
  if (startsWith(full, L"\\\\?\\UNC\\")) return 8 + shareLength(full.substr(8));
  if (startsWith(full, L"\\\\?\\")) return 4 + rootLength(full.substr(4));
  if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return 3;
  if (startsWith(full, L"\\\\")) return 2 + shareLength(full.substr(2));
  return 0;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// `path` with each element as Windows resolves it: the dots and blanks at its end dropped
// ("." and ".." stay for the full-path step). The long-path form used below takes names
// literally, so without this "Vibes..." would become a folder of that literal name, one
// that Explorer cannot open, instead of the folder "Vibes" that every other program
// reaches by that name. An element of nothing but dots and blanks would vanish and so
// lead the path to its parent: it is refused.
Result<std::string> resolveElements(const std::string& path) {
  std::string out;
  out.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    if (isSeparator(path[i])) {
      out += path[i++];
      continue;
    }
    const size_t start = i;
    while (i < path.size() && !isSeparator(path[i])) ++i;
    const std::string_view element = std::string_view(path).substr(start, i - start);
    if (element == "." || element == "..") {
      out += element;
      continue;
    }
    const std::string_view resolved = withoutTrailingDotsAndBlanks(element);
    if (resolved.empty()) return fail(lastError("path " + path, ERROR_INVALID_NAME));
    out += resolved;
  }
  return out;
}

// The absolute form of `path` with backslashes and no trailing separator (a volume root
// keeps its own), each element resolved as Windows resolves it. A path already in the
// "\\?\" form is taken as it stands, literally.
Result<std::wstring> absolutePath(const std::string& path) {
  if (path.empty()) return fail(lastError("path \"\"", ERROR_PATH_NOT_FOUND));
  if (Status usable = refuseNulByte("path", path); !usable) return fail(usable.error());
  const bool literal = path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1]) &&
                       (path[2] == '?' || path[2] == '.') && isSeparator(path[3]);
  std::wstring wide;
  if (literal) {
    wide = widen(path);
  } else {
    Result<std::string> resolved = resolveElements(path);
    if (!resolved) return fail(resolved.error());
    wide = widen(*resolved);
  }
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  std::wstring full;
  if (startsWith(wide, L"\\\\?\\")) {
    full = std::move(wide);
  } else {
    DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    for (;;) {
      if (size == 0) return fail(lastError("path " + path));
      full.assign(size, L'\0');
      const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
      if (n == 0) return fail(lastError("path " + path));
      if (n < size) {
        full.resize(n);
        break;
      }
      size = n;
    }
  }
  const size_t keep = std::max<size_t>(rootLength(full), 1);
  while (full.size() > keep && full.back() == L'\\') full.pop_back();
  return full;
}

// The form handed to the system calls: "\\?\C:\..." or "\\?\UNC\server\share\...", which
// lifts the classic 260-character limit and takes every name literally.
std::wstring extended(const std::wstring& full) {
  if (startsWith(full, L"\\\\?\\") || startsWith(full, L"\\\\.\\")) return full;
  if (startsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The parent of an absolute path, or "" at a volume root.
std::wstring parentOf(const std::wstring& full) {
  const size_t root = rootLength(full);
  if (full.size() <= root) return {};
  const size_t slash = full.rfind(L'\\');
  if (slash == std::wstring::npos || slash < root) {
    return root > 0 && root < full.size() ? full.substr(0, root) : std::wstring();
  }
  if (slash + 1 == root) return full.substr(0, root);  // "C:\x" -> "C:\"
  return full.substr(0, slash);
}

// A reparse point whose tag is unknown (0 is no valid tag) counts as a link: taking a
// junction for a folder could lead a tree removal into the folder it points to.
EntryKind kindOf(DWORD attributes, DWORD reparseTag) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      (reparseTag == 0 || (reparseTag & kNameSurrogateBit) != 0)) {
    return EntryKind::link;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::directory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::other;
  return EntryKind::file;
}

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) FindClose(handle_);
  }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

struct RawEntry {
  std::wstring name;
  DWORD attributes = 0;
  DWORD reparseTag = 0;
};

// Every entry of the directory `ext` (extended form) but "." and "..".
Result<std::vector<RawEntry>> readEntries(const std::wstring& ext, const std::string& shown) {
  const std::wstring pattern = ext.back() == L'\\' ? ext + L"*" : ext + L"\\*";
  WIN32_FIND_DATAW data;
  FindHandle find(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH));
  std::vector<RawEntry> entries;
  if (find.get() == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // No match at all happens only for a directory without even "." (a volume root).
    const DWORD attributes = GetFileAttributesW(ext.c_str());
    if (code == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return entries;
    }
    return fail(lastError("open " + shown, code));
  }
  do {
    std::wstring_view name(data.cFileName);
    if (name == L"." || name == L"..") continue;
    const DWORD tag =
        (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
    entries.push_back({std::wstring(name), data.dwFileAttributes, tag});
  } while (FindNextFileW(find.get(), &data));
  if (const DWORD code = GetLastError(); code != ERROR_NO_MORE_FILES) {
    return fail(lastError("readdirent " + shown, code));
  }
  return entries;
}

// Clears the read-only attribute of the entry itself. SetFileAttributes would follow a
// link and change its target, outside the tree; a handle opened on the reparse point
// itself changes the link alone.
bool clearReadOnly(const std::wstring& ext, DWORD attributes) {
  win32::ScopedHandle entry(CreateFileW(
      ext.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!entry.valid()) return false;
  // Only the attributes a caller may set; zero would mean "leave them as they are".
  constexpr DWORD kSettable = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY |
                              FILE_ATTRIBUTE_OFFLINE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO info{};  // zero times: unchanged
  info.FileAttributes = attributes & kSettable;
  if (info.FileAttributes == 0) info.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(entry.get(), FileBasicInfo, &info, sizeof info) != 0;
}

// Deletes a file or a link to a file; a read-only one loses that attribute first.
bool deleteFileEntry(const std::wstring& ext, DWORD attributes) {
  if (DeleteFileW(ext.c_str())) return true;
  if (GetLastError() != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return false;
  }
  if (!clearReadOnly(ext, attributes)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return DeleteFileW(ext.c_str()) != 0;
}

// A file deleted a moment ago stays in its folder, pending, while a scanner, indexer or
// player still holds it open, and the folder is "not empty" until they let go; a file
// just written is opened for a moment by the same programs, and cannot be moved until
// they let go. Waits between the tries of removing such a folder or moving such a file,
// about 1.3 s in all.
constexpr DWORD kBusyWaitsMs[] = {10, 20, 40, 80, 160, 250, 250, 250, 250};

std::atomic<win32::RetryObserver> retryObserver{nullptr};

void waitBeforeRetry(DWORD ms) {
  if (win32::RetryObserver observer = retryObserver.load()) observer();
  Sleep(ms);
}

// What a move meets while another program holds the file open.
bool isBusyCode(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_ACCESS_DENIED ||
         code == ERROR_LOCK_VIOLATION;
}

// Removes the directory entry itself (a link or junction goes alone); a read-only one
// loses that attribute first. When everything in it was deleted, a folder that is still
// "not empty" is tried again after short waits. The error code when it fails.
DWORD removeDirectoryEntry(const std::wstring& ext, DWORD attributes, bool contentDeleted) {
  if (RemoveDirectoryW(ext.c_str())) return ERROR_SUCCESS;
  DWORD code = GetLastError();
  if (code == ERROR_ACCESS_DENIED && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      clearReadOnly(ext, attributes)) {
    if (RemoveDirectoryW(ext.c_str())) return ERROR_SUCCESS;
    code = GetLastError();
  }
  for (DWORD wait : kBusyWaitsMs) {
    if (code != ERROR_DIR_NOT_EMPTY || !contentDeleted) break;
    waitBeforeRetry(wait);
    if (RemoveDirectoryW(ext.c_str())) return ERROR_SUCCESS;
    code = GetLastError();
  }
  return code;
}

// An entry that a removal finds gone already. Narrower than a missing entry for status:
// a drive that is not ready has not had anything removed.
bool isGoneCode(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_BAD_NETPATH;
}

// Removes one entry with everything below it. A link is removed itself: a directory link
// or junction with RemoveDirectory, which never touches its target. Goes on after a
// failure and keeps the first one in `result`. True when the entry is gone.
bool removeEntry(const std::wstring& ext, DWORD attributes, DWORD reparseTag,
                 const std::string& shown, Status& result) {
  auto note = [&](Error error) {
    if (result) result = fail(std::move(error));
    return false;
  };
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if (!deleteFileEntry(ext, attributes) && !isGoneCode(GetLastError())) {
      return note(lastError("remove " + shown));
    }
    return true;
  }
  bool contentGone = true;
  if (kindOf(attributes, reparseTag) != EntryKind::link) {
    auto entries = readEntries(ext, shown);
    if (!entries) {
      contentGone = note(entries.error());
    } else {
      for (const RawEntry& entry : *entries) {
        contentGone &= removeEntry(ext + L"\\" + entry.name, entry.attributes, entry.reparseTag,
                                   shown + "\\" + narrow(entry.name), result);
      }
    }
  }
  const DWORD code = removeDirectoryEntry(ext, attributes, contentGone);
  if (code != ERROR_SUCCESS && !isGoneCode(code)) return note(lastError("remove " + shown, code));
  return true;
}

// The reparse tag of one entry, as a listing of its parent would report it; 0 (taken as
// a link) when it cannot be read.
DWORD reparseTagOf(const std::wstring& ext) {
  WIN32_FIND_DATAW data;
  FindHandle find(
      FindFirstFileExW(ext.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) return 0;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
}

Status makeDirectories(const std::wstring& full, const std::string& shown) {
  const std::wstring ext = extended(full);
  DWORD attributes = GetFileAttributesW(ext.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {};
    return fail("mkdir " + shown + ": not a directory");
  }
  const std::wstring parent = parentOf(full);
  if (!parent.empty() && parent != full) {
    if (Status made = makeDirectories(parent, narrow(parent)); !made) return made;
  }
  if (!CreateDirectoryW(ext.c_str(), nullptr)) {
    const DWORD code = GetLastError();
    // Another thread (or process) may have made it between the test above and here.
    attributes = GetFileAttributesW(ext.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {};
    }
    return fail(lastError("mkdir " + shown, code));
  }
  return {};
}

}  // namespace

Result<std::wstring> win32::fullPath(const std::string& path) { return absolutePath(path); }

void win32::setRetryObserver(RetryObserver observer) { retryObserver.store(observer); }

Result<EntryKind> statPath(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("stat ", full.error()));
  const std::wstring ext = extended(*full);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ext.c_str(), GetFileExInfoStandard, &data)) {
    return fail(lastError("stat " + path));
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return kindOf(data.dwFileAttributes, 0);
  }
  // A link: open what it leads to (asking for no access at all, which needs no rights on
  // the file) and take that entry's attributes.
  win32::ScopedHandle target(CreateFileW(ext.c_str(), 0,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
  if (!target.valid()) return fail(lastError("stat " + path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(target.get(), &info)) return fail(lastError("stat " + path));
  return kindOf(info.dwFileAttributes & ~FILE_ATTRIBUTE_REPARSE_POINT, 0);
}

// Every query takes the full path here, where the long-path and link rules of statPath
// live.
Result<std::uint64_t> fileSize(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("stat ", full.error()));
  win32::ScopedHandle file(CreateFileW(extended(*full).c_str(), 0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return fail(lastError("stat " + path));
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info)) return fail(lastError("stat " + path));
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail("stat " + path + ": not a file");
  }
  return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

Result<std::string> absolutePathOf(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(full.error());
  return win32::narrow(*full);
}

FolderStatus::FolderStatus(std::string folder) : folder_(std::move(folder)) {}

FolderStatus::~FolderStatus() = default;

Result<EntryKind> FolderStatus::stat(const std::string& path) const { return statPath(path); }

Status createDirectories(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("mkdir ", full.error()));
  return makeDirectories(*full, path);
}

Result<std::vector<DirEntry>> listDirectory(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("open ", full.error()));
  auto raw = readEntries(extended(*full), path);
  if (!raw) return fail(raw.error());
  std::vector<DirEntry> entries;
  entries.reserve(raw->size());
  for (const RawEntry& entry : *raw) {
    entries.push_back({narrow(entry.name), kindOf(entry.attributes, entry.reparseTag)});
  }
  // std::string compares its bytes as unsigned values: the byte order of the UTF-8 form.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Status writeNewFile(const std::string& path, std::string_view bytes) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("create ", full.error()));
  const std::wstring ext = extended(*full);
  win32::ScopedHandle file(CreateFileW(ext.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(lastError("create " + path));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1 << 20));
    DWORD n = 0;
    if (!WriteFile(file.get(), bytes.data() + written, chunk, &n, nullptr) || n == 0) {
      const DWORD code = GetLastError();
      file = win32::ScopedHandle();
      DeleteFileW(ext.c_str());
      return fail(lastError("write " + path, code));
    }
    written += n;
  }
  return {};
}

namespace {

// `path` opened for reading, shared with every other opener.
Result<win32::ScopedHandle> openForReading(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("open ", full.error()));
  const std::wstring ext = extended(*full);
  win32::ScopedHandle file(CreateFileW(ext.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return fail(lastError("open " + path));
  return Result<win32::ScopedHandle>(std::move(file));
}

}  // namespace

Result<bool> fileHolds(const std::string& path, std::string_view bytes) {
  Result<win32::ScopedHandle> file = openForReading(path);
  if (!file) return fail(file.error());
  LARGE_INTEGER size;
  if (GetFileSizeEx(file->get(), &size) && static_cast<std::size_t>(size.QuadPart) != bytes.size()) {
    return false;
  }
  char buffer[1 << 16];
  std::size_t at = 0;
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file->get(), buffer, sizeof buffer, &n, nullptr)) return fail(lastError("read " + path));
    if (n == 0) break;
    if (n > bytes.size() - at || bytes.compare(at, n, buffer, n) != 0) return false;
    at += n;
  }
  return at == bytes.size();
}

Result<std::string> readFileStart(const std::string& path, std::size_t limit) {
  Result<win32::ScopedHandle> file = openForReading(path);
  if (!file) return fail(file.error());
  std::string out;
  char buffer[1 << 16];
  while (out.size() < limit) {
    DWORD n = 0;
    const auto want = static_cast<DWORD>(std::min(sizeof buffer, limit - out.size()));
    if (!ReadFile(file->get(), buffer, want, &n, nullptr)) return fail(lastError("read " + path));
    if (n == 0) break;
    out.append(buffer, n);
  }
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  auto source = absolutePath(from);
  if (!source) return fail(Error::wrap("rename ", source.error()));
  auto target = absolutePath(to);
  if (!target) return fail(Error::wrap("rename ", target.error()));
  const std::wstring sourceExt = extended(*source);
  const std::wstring targetExt = extended(*target);
  auto move = [&] {
    return MoveFileExW(sourceExt.c_str(), targetExt.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
  };
  if (move()) return {};
  DWORD code = GetLastError();
  for (DWORD wait : kBusyWaitsMs) {
    if (!isBusyCode(code)) break;
    waitBeforeRetry(wait);
    if (move()) return {};
    code = GetLastError();
  }
  return fail(lastError("rename " + from + " to " + to, code));
}

Status removeFile(const std::string& path) {
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("remove ", full.error()));
  const std::wstring ext = extended(*full);
  const DWORD attributes = GetFileAttributesW(ext.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return fail(lastError("remove " + path));
  // A directory, or a link or junction to one, goes with RemoveDirectory: for a link that
  // removes the link alone.
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                           ? RemoveDirectoryW(ext.c_str()) != 0
                           : deleteFileEntry(ext, attributes);
  if (!removed) return fail(lastError("remove " + path));
  return {};
}

Status removeTree(const std::string& path) {
  if (path.empty()) return {};
  auto full = absolutePath(path);
  if (!full) return fail(Error::wrap("remove ", full.error()));
  const std::wstring ext = extended(*full);
  const DWORD attributes = GetFileAttributesW(ext.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    // Like rm -rf: a path that is not there is already removed.
    const DWORD code = GetLastError();
    if (isGoneCode(code)) return {};
    return fail(lastError("remove " + path, code));
  }
  const DWORD tag = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? reparseTagOf(ext) : 0;
  Status result;
  removeEntry(ext, attributes, tag, path, result);
  return result;
}

std::string pathComparisonKey(std::string_view path) {
  std::wstring wide = win32::widen(path);
  if (wide.empty()) return {};
  // The invariant upper-case mapping: the one NTFS and the other file systems of Windows
  // use to compare names, unlike a locale's rules.
  const int size = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                                 static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr, 0);
  if (size <= 0) return win32::narrow(wide);
  std::wstring upper(static_cast<size_t>(size), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(),
                static_cast<int>(wide.size()), upper.data(), size, nullptr, nullptr, 0);
  return win32::narrow(upper);
}

std::optional<std::string> homeDirectory() {
  std::optional<std::string> home = getEnv("USERPROFILE");
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> executablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) return narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tunevane::platform
