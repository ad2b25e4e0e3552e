#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>
#include <vector>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/fs_checks.h"
#include "platform/posix_support.h"

namespace tunevane::platform {

namespace {

using posix::errnoError;

EntryKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::file;
  if (S_ISDIR(mode)) return EntryKind::directory;
  if (S_ISLNK(mode)) return EntryKind::link;
  return EntryKind::other;
}

// The path less its last element, or "" when nothing is left to create above it.
std::string parentOf(const std::string& path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;  // trailing separators
  size_t slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return {};
  while (slash > 0 && path[slash - 1] == '/') --slash;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

struct RawEntry {
  std::string name;
  unsigned char type;  // d_type; DT_UNKNOWN on file systems that do not fill it
};

// Reads every entry of the open directory `fd` (which it takes over) but "." and "..".
Result<std::vector<RawEntry>> readEntries(int fd, const std::string& path) {
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    Error error = errnoError("open " + path);
    ::close(fd);
    return fail(std::move(error));
  }
  std::vector<RawEntry> entries;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int code = errno;
      ::closedir(dir);
      if (code != 0) return fail(errnoError("readdirent " + path, code));
      return entries;
    }
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    entries.push_back({std::string(name), entry->d_type});
  }
}

// Removes `name` inside the directory `parentFd` with everything below it, without ever
// following a link. Goes on after a failure so that as much as possible is gone; returns
// the first failure.
Status removeAllAt(int parentFd, const std::string& name, const std::string& path) {
  if (::unlinkat(parentFd, name.c_str(), 0) == 0 || errno == ENOENT) return {};
  const int unlinkCode = errno;
  // Not removable as a file: a directory, unless opening it as one (without following
  // a link) says otherwise.
  posix::UniqueFd dirFd(::openat(parentFd, name.c_str(),
                                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dirFd.get() < 0) {
    if (errno == ENOENT) return {};
    if (errno == ENOTDIR || errno == ELOOP) return fail(errnoError("remove " + path, unlinkCode));
    return fail(errnoError("open " + path));
  }
  const int fd = dirFd.get();
  const int listFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the listing closes its own copy
  if (listFd < 0) return fail(errnoError("open " + path));
  auto entries = readEntries(listFd, path);
  Status result;
  if (!entries) result = fail(entries.error());
  if (entries) {
    for (const RawEntry& entry : *entries) {
      Status removed = removeAllAt(fd, entry.name, path + "/" + entry.name);
      if (!removed && result) result = removed;
    }
  }
  if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && result) {
    result = fail(errnoError("remove " + path));
  }
  return result;
}

}  // namespace

Result<EntryKind> statPath(const std::string& path) {
  if (Status usable = refuseNulByte("stat", path); !usable) return fail(usable.error());
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return fail(errnoError("stat " + path));
  return kindOfMode(info.st_mode);
}

Result<std::uint64_t> fileSize(const std::string& path) {
  if (Status usable = refuseNulByte("stat", path); !usable) return fail(usable.error());
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return fail(errnoError("stat " + path));
  if (!S_ISREG(info.st_mode)) return fail("stat " + path + ": not a file");
  return static_cast<std::uint64_t>(info.st_size);
}

Result<std::string> absolutePathOf(const std::string& path) {
  if (Status usable = refuseNulByte("path", path); !usable) return fail(usable.error());
  if (path.starts_with('/')) return path;
  std::vector<char> buffer(256);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return fail(errnoError("getcwd"));
    buffer.resize(buffer.size() * 2);
  }
  return joinPath({std::string(buffer.data()), path});
}

FolderStatus::FolderStatus(std::string folder) : folder_(std::move(folder)) {
#ifdef O_PATH
  // A folder that may be searched but not listed answers queries all the same.
  constexpr int kAccess = O_PATH;
#else
  constexpr int kAccess = O_RDONLY;
#endif
  if (folder_.find('\0') == std::string::npos) {
    handle_ = ::open(folder_.c_str(), kAccess | O_DIRECTORY | O_CLOEXEC);
  }
}

FolderStatus::~FolderStatus() {
  if (handle_ >= 0) ::close(handle_);
}

Result<EntryKind> FolderStatus::stat(const std::string& path) const {
  // Only a plain name in the folder, in a path short enough for the system to take whole:
  // anything else, and every failure, is answered by the full path, in its words.
  const std::size_t start = folder_.size() + 1;
  if (handle_ >= 0 && path.size() > start && path.size() < PATH_MAX &&
      path.starts_with(folder_) && path[folder_.size()] == '/' &&
      path.find('/', start) == std::string::npos && path.find('\0', start) == std::string::npos) {
    const std::string_view name = std::string_view(path).substr(start);
    struct stat info;
    if (name != "." && name != ".." && ::fstatat(handle_, path.c_str() + start, &info, 0) == 0) {
      return kindOfMode(info.st_mode);
    }
  }
  return statPath(path);
}

Status createDirectories(const std::string& path) {
  if (Status usable = refuseNulByte("mkdir", path); !usable) return usable;
  // Go from the existing end down: a directory already there is success, anything else
  // there is an error; missing parents are made first.
  struct stat info;
  if (::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return {};
    return fail("mkdir " + path + ": not a directory");
  }
  if (path.empty()) return fail(errnoError("mkdir " + path, ENOENT));
  const std::string parent = parentOf(path);
  if (!parent.empty() && parent != path) {
    if (Status made = createDirectories(parent); !made) return made;
  }
  if (::mkdir(path.c_str(), 0777) != 0) {
    const int code = errno;
    // Another thread (or process) may have made it between the test above and here.
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return fail(errnoError("mkdir " + path, code));
  }
  return {};
}

Result<std::vector<DirEntry>> listDirectory(const std::string& path) {
  if (Status usable = refuseNulByte("open", path); !usable) return fail(usable.error());
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(errnoError("open " + path));
  auto raw = readEntries(fd, path);
  if (!raw) return fail(raw.error());
  std::vector<DirEntry> entries;
  entries.reserve(raw->size());
  for (RawEntry& entry : *raw) {
    EntryKind kind = EntryKind::other;
    switch (entry.type) {
      case DT_REG: kind = EntryKind::file; break;
      case DT_DIR: kind = EntryKind::directory; break;
      case DT_LNK: kind = EntryKind::link; break;
      case DT_UNKNOWN: {
        struct stat info;
        const std::string full = path + "/" + entry.name;
        if (::lstat(full.c_str(), &info) == 0) kind = kindOfMode(info.st_mode);
        break;
      }
      default: break;
    }
    entries.push_back({std::move(entry.name), kind});
  }
  // std::string compares its bytes as unsigned values: the byte order of the UTF-8 form.
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Status removeFile(const std::string& path) {
  if (Status usable = refuseNulByte("remove", path); !usable) return usable;
  if (::unlink(path.c_str()) == 0) return {};
  const int unlinkCode = errno;
  if (::rmdir(path.c_str()) == 0) return {};
  const int rmdirCode = errno;
  // unlink on a directory fails differently across systems, but rmdir on anything other
  // than a directory always says ENOTDIR: that tells which of the two errors is the real one.
  return fail(errnoError("remove " + path, rmdirCode == ENOTDIR ? unlinkCode : rmdirCode));
}

Status writeNewFile(const std::string& path, std::string_view bytes) {
  if (Status usable = refuseNulByte("create", path); !usable) return usable;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return fail(errnoError("create " + path));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int code = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(path.c_str());
      return fail(errnoError("write " + path, code));
    }
    written += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(path.c_str());
    return fail(errnoError("write " + path, code));
  }
  return {};
}

namespace {

// `path` opened for reading.
Result<posix::UniqueFd> openForReading(const std::string& path) {
  if (Status usable = refuseNulByte("read", path); !usable) return fail(usable.error());
  posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail(errnoError("open " + path));
  return Result<posix::UniqueFd>(std::move(fd));
}

// Up to `size` bytes of `fd` into `buffer`, read again when interrupted; 0 at the end.
Result<std::size_t> readPiece(int fd, char* buffer, std::size_t size, const std::string& path) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    const int code = errno;
    if (code != EINTR) return fail(errnoError("read " + path, code));
  }
}

}  // namespace

Result<bool> fileHolds(const std::string& path, std::string_view bytes) {
  Result<posix::UniqueFd> fd = openForReading(path);
  if (!fd) return fail(fd.error());
  struct stat info;
  if (::fstat(fd->get(), &info) == 0 && static_cast<std::size_t>(info.st_size) != bytes.size()) {
    return false;
  }
  char buffer[1 << 16];
  std::size_t at = 0;
  for (;;) {
    Result<std::size_t> got = readPiece(fd->get(), buffer, sizeof buffer, path);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    if (*got > bytes.size() - at || bytes.compare(at, *got, buffer, *got) != 0) return false;
    at += *got;
  }
  return at == bytes.size();
}

Result<std::string> readFileStart(const std::string& path, std::size_t limit) {
  Result<posix::UniqueFd> fd = openForReading(path);
  if (!fd) return fail(fd.error());
  std::string out;
  char buffer[1 << 16];
  while (out.size() < limit) {
    Result<std::size_t> got =
        readPiece(fd->get(), buffer, std::min(sizeof buffer, limit - out.size()), path);
    if (!got) return fail(got.error());
    if (*got == 0) break;
    out.append(buffer, *got);
  }
  return out;
}

Status replaceFile(const std::string& from, const std::string& to) {
  if (Status usable = refuseNulByte("rename", from); !usable) return usable;
  if (Status usable = refuseNulByte("rename", to); !usable) return usable;
  if (::rename(from.c_str(), to.c_str()) == 0) return {};
  return fail(errnoError("rename " + from + " to " + to, errno));
}

Status removeTree(const std::string& path) {
  if (path.empty()) return {};
  if (Status usable = refuseNulByte("remove", path); !usable) return usable;
  // A trailing separator would make the system follow a link at the end of the path, so
  // it goes; "." and ".." at the end name a directory that cannot be removed by that name.
  std::string target = path;
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  const size_t slash = target.rfind('/');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(target)
                                    : std::string_view(target).substr(slash + 1);
  if (target == "/" || last == "." || last == "..") {
    return fail(errnoError("remove " + path, EINVAL));
  }
  // Like rm -rf: a path that is not there is already removed.
  struct stat info;
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return fail(errnoError("remove " + path));
  }
  return removeAllAt(AT_FDCWD, target, target);
}

std::string pathComparisonKey(std::string_view path) { return std::string(path); }

std::optional<std::string> homeDirectory() {
  std::optional<std::string> home = getEnv("HOME");
  if (!home || home->empty()) return std::nullopt;
  return home;
}

std::optional<std::string> executablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace tunevane::platform
