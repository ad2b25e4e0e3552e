#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "platform/fs_checks.h"
#include "platform/library_lock.h"
#include "platform/posix_support.h"

namespace tunevane::platform {

namespace {

class FolderLock final : public LibraryLock {
 public:
  explicit FolderLock(posix::UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  posix::UniqueFd fd_;  // the lock lives with this open folder
};

}  // namespace

Result<std::unique_ptr<LibraryLock>> lockLibrary(const std::string& baseDir) {
  if (Status usable = refuseNulByte("lock", baseDir); !usable) return fail(usable.error());
  // Opened close-on-exec, so no child (a yt-dlp still running after we end) keeps it.
  posix::UniqueFd fd(::open(baseDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return fail(posix::errnoError("lock " + baseDir));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      return fail(Error("lock " + baseDir + ": held by another run", ErrorKind::held));
    }
    return fail(posix::errnoError("lock " + baseDir));
  }
  return std::make_unique<FolderLock>(std::move(fd));
}

}  // namespace tunevane::platform
