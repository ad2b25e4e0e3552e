// File-system operations. Paths are UTF-8 texts; on Windows they are converted at the
// boundary and long paths work. A path holding a NUL byte fails every operation (the
// system would cut it there and act on another entry).
#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"

namespace tunevane::platform {

enum class EntryKind {
  file,
  directory,
  link,  // a symbolic link or a Windows junction: never treated as a directory
  other,
};

struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::other;
};

// Status of `path`, following links. A missing entry (POSIX: ENOENT, ENOTDIR; Windows:
// file, path or network path not found) fails with ErrorKind::missing.
Result<EntryKind> statPath(const std::string& path);

// The size in bytes of the file at `path`, following links; anything but a file fails.
Result<std::uint64_t> fileSize(const std::string& path);

// `path` made absolute against the current folder, so that it names the same entry
// whatever folder a child process is started in.
Result<std::string> absolutePathOf(const std::string& path);

// Status queries of many entries of one folder. Where the system allows, the folder is
// opened once and each query walks one name instead of the whole path, which is most of
// what a query costs when a run checks a hundred thousand track files. Every answer,
// error included, is the one statPath gives for the same full path.
class FolderStatus {
 public:
  explicit FolderStatus(std::string folder);
  ~FolderStatus();
  FolderStatus(const FolderStatus&) = delete;
  FolderStatus& operator=(const FolderStatus&) = delete;

  // As statPath(path); quick when `path` is the folder joined with one plain name.
  Result<EntryKind> stat(const std::string& path) const;

 private:
  std::string folder_;
  int handle_ = -1;  // the open folder, or -1: every query takes the full path
};

// Creates `path` and every missing parent with permission bits 0777 (before umask).
// An existing directory, also one made concurrently by another thread, is success.
Status createDirectories(const std::string& path);

// Entries of `path` without "." and "..", sorted by name in ascending byte order.
// Links and junctions are reported as EntryKind::link and not followed.
Result<std::vector<DirEntry>> listDirectory(const std::string& path);

// Names of the entries of `folder` (any kind) that match `pattern`, where '*' matches any
// run of characters and every other character must match exactly, letter case included.
// The folder is taken literally. Sorted by name. A folder that does not exist gives no
// names; one that exists but cannot be listed is an error.
Result<std::vector<std::string>> matchInFolder(const std::string& folder,
                                               std::string_view pattern);

// Deletes a file (or an empty directory, or a link itself). A missing path fails with
// ErrorKind::missing.
Status removeFile(const std::string& path);

// Creates the file `path`, which must not exist yet, holding `bytes`. A file that could
// not be written whole is removed again.
Status writeNewFile(const std::string& path, std::string_view bytes);

// Whether the file `path` holds exactly `bytes`: read in pieces and compared as they come,
// so a large file is never held whole, and a different length ends the read at once. A
// missing file fails with ErrorKind::missing.
Result<bool> fileHolds(const std::string& path, std::string_view bytes);

// The whole of a small file: one larger than `limit` bytes is an error (read no further).
// A missing file fails with ErrorKind::missing.
Result<std::string> readSmallFile(const std::string& path, std::size_t limit);

// Moves the file `from` to `to` within one file system, in one step: `to` is replaced
// when it exists, and never shows a partly written file. On Windows a file that another
// program holds open for a moment (a scanner, the indexer) is tried again for about 1.3 s.
Status replaceFile(const std::string& from, const std::string& to);

// Deletes `path` with everything below it; links (the path itself included) are removed,
// never followed. Like rm -rf, a path that does not exist is success. After a failure the
// rest is still removed as far as possible, and the first failure is returned.
Status removeTree(const std::string& path);

// The form in which the file system tells paths apart: two paths that name the same
// entry have equal keys. POSIX compares names byte for byte, so the path is its own key;
// Windows ignores letter case, so the key is the path in upper case.
std::string pathComparisonKey(std::string_view path);

// The current user's home directory, when the platform can tell it: HOME on POSIX,
// USERPROFILE on Windows; unset or empty means it cannot.
std::optional<std::string> homeDirectory();

// Full path of the running executable, when the platform can tell it.
std::optional<std::string> executablePath();

}  // namespace tunevane::platform
