#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/fs_checks.h"
#include "platform/freedesktop_trash.h"
#include "platform/posix_support.h"
#include "platform/recycle_bin.h"

namespace tunevane::platform {

namespace {

// Enough names for any real clash; beyond it something is wrong with the trash.
constexpr int kMaxNameAttempts = 10000;

// The system's words and its number, so that a report can be looked up.
Error osError(const std::string& what, int code = errno) {
  const Error plain = posix::errnoError(what, code);
  return Error(plain.message() + " (errno " + std::to_string(code) + ")", plain.kind());
}

Error refusal(const std::string& path, Error cause) {
  return Error::wrap("move " + path + " to the recycle bin: no recycle bin here can take it: ",
                     std::move(cause), RecycleBinRefusal::noRecycleBin);
}

std::string folderAbove(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string homeTrashFolder() {
  const std::string dataHome = getEnv("XDG_DATA_HOME").value_or("");
  if (dataHome.starts_with('/')) return dataHome + "/Trash";
  const std::optional<std::string> home = homeDirectory();
  if (!home || !home->starts_with('/')) return {};
  return *home + "/.local/share/Trash";
}

// The device of `path`, or of its nearest existing parent: where the folder would be made.
std::optional<dev_t> deviceOf(std::string path) {
  for (;;) {
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) return info.st_dev;
    if (path == "/" || path.empty()) return std::nullopt;
    path = folderAbove(path);
  }
}

// The highest folder above `entry` on the entry's own device.
std::string mountTopOf(const std::string& entry, dev_t device) {
  std::string top = folderAbove(entry);
  while (top != "/") {
    const std::string up = folderAbove(top);
    struct stat info;
    if (::stat(up.c_str(), &info) != 0 || info.st_dev != device) break;
    top = up;
  }
  return top;
}

trash::SharedTrash sharedTrashAt(const std::string& top) {
  struct stat info;
  const std::string shared = (top == "/" ? "" : top) + "/.Trash";
  if (::lstat(shared.c_str(), &info) != 0) return trash::SharedTrash::missing;
  if (S_ISLNK(info.st_mode)) return trash::SharedTrash::link;
  if (!S_ISDIR(info.st_mode) || (info.st_mode & S_ISVTX) == 0) return trash::SharedTrash::notSticky;
  return trash::SharedTrash::usable;
}

// Makes `folder` (mode 0700, as a trash is private) unless it exists; what is there must be
// a real folder of ours, not a link that would lead the entry elsewhere.
Status ownFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(osError("mkdir " + folder));
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) return fail(osError("stat " + folder));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
    return fail(folder + ": not a folder of this user's");
  }
  return {};
}

// The trash folder with its files/ and info/, made as far as they are missing. Only the
// home trash's own parents are made: a mount's top and its shared .Trash are not ours.
Status prepareTrash(const trash::Choice& choice, const std::string& homeTrash) {
  if (const std::string parent = folderAbove(homeTrash);
      choice.folder == homeTrash && ::access(parent.c_str(), F_OK) != 0) {
    if (Status made = createDirectories(parent); !made) return made;
  }
  for (const std::string& folder :
       {choice.folder, choice.folder + "/files", choice.folder + "/info"}) {
    if (Status made = ownFolder(folder); !made) return made;
  }
  return {};
}

std::string deletionRecord(const std::string& infoPath) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return trash::infoText(infoPath, local);
}

Status writeWhole(int fd, const std::string& text, const std::string& file) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(osError("write " + file));
    done += static_cast<size_t>(n);
  }
  return {};
}

// Moves `from` to `to` unless `to` exists: a plain rename would replace a file there.
int renameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A file system without the flag: the name was found free just before.
  struct stat info;
  if (::lstat(to.c_str(), &info) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from.c_str(), to.c_str());
}

}  // namespace

Status moveToRecycleBin(const std::string& given) {
  if (Status usable = refuseNulByte("move to the recycle bin", given); !usable) return usable;
  std::string path = given;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const std::string name = path.substr(path.rfind('/') + 1);
  if (!path.starts_with('/') || name.empty() || name == "." || name == "..") {
    return fail("move " + given + " to the recycle bin: not an absolute path of an entry");
  }
  struct stat entry;
  if (::lstat(path.c_str(), &entry) != 0) {
    return fail(Error::wrap("move " + path + " to the recycle bin: ", osError("stat " + path)));
  }

  trash::Facts facts{};
  facts.homeTrash = homeTrashFolder();
  const std::optional<dev_t> homeDevice =
      facts.homeTrash.empty() ? std::nullopt : deviceOf(facts.homeTrash);
  facts.onHomeTrashDevice = homeDevice && *homeDevice == entry.st_dev;
  facts.uid = ::geteuid();
  if (!facts.onHomeTrashDevice) {
    facts.mountTop = mountTopOf(path, entry.st_dev);
    facts.sharedTrash = sharedTrashAt(facts.mountTop);
  }
  const trash::Choice choice = trash::chooseTrash(path, facts);
  if (Status prepared = prepareTrash(choice, facts.homeTrash); !prepared) {
    return fail(refusal(path, prepared.error()));
  }

  // The record first, made exclusively: it reserves the name against every other program
  // trashing at the same time, and a trashed entry is never left without its record.
  const std::string record = deletionRecord(choice.infoPath);
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string inTrash = trash::nameInTrash(name, attempt);
    const std::string info = choice.folder + "/info/" + inTrash + ".trashinfo";
    const std::string target = choice.folder + "/files/" + inTrash;
    posix::UniqueFd fd(
        ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return fail(refusal(path, osError("create " + info)));
    }
    Status written = writeWhole(fd.get(), record, info);
    fd.reset();
    if (!written) {
      ::unlink(info.c_str());
      return fail(refusal(path, written.error()));
    }
    if (renameNoReplace(path, target) == 0) return {};
    const int code = errno;
    ::unlink(info.c_str());
    if (code == EEXIST || code == ENOTEMPTY) continue;  // a stray entry of that name in files/
    const Error cause = osError("rename " + path + " to " + target, code);
    // Another file system than its trash's (a bind mount): never copied and deleted.
    if (code == EXDEV) return fail(refusal(path, cause));
    return fail(Error::wrap("move " + path + " to the recycle bin: ", cause));
  }
  return fail(refusal(path, Error("no free name in " + choice.folder + "/files")));
}

}  // namespace tunevane::platform
