#include "platform/windows_support.h"

#include "core/short_hash.h"
#include "platform/fs.h"
#include "platform/fs_checks.h"
#include "platform/library_lock.h"

namespace tunevane::platform {

namespace {

class MutexLock final : public LibraryLock {
 public:
  explicit MutexLock(HANDLE mutex) : mutex_(mutex) {}
  ~MutexLock() override {
    ReleaseMutex(mutex_.get());
  }

 private:
  win32::ScopedHandle mutex_;
};

}  // namespace

Result<std::unique_ptr<LibraryLock>> lockLibrary(const std::string& baseDir) {
  if (Status usable = refuseNulByte("lock", baseDir); !usable) return fail(usable.error());
  // The folder's full path as Windows compares paths, so that every spelling of one
  // folder takes the same lock.
  Result<std::wstring> full = win32::fullPath(baseDir);
  if (!full) return fail(Error::wrap("lock ", full.error()));
  const std::string key = pathComparisonKey(win32::narrow(*full));
  // Global, so a run in another session (a scheduled start) meets it too. A mutex that
  // exists but that we may not open was made by a run of another account on this folder.
  const std::wstring name = L"Global\\Tunevane-library-" + win32::widen(shortHash(key));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) {
    const DWORD code = GetLastError();
    if (code == ERROR_ACCESS_DENIED) {
      return fail(Error("lock " + baseDir + ": held by another run", ErrorKind::held));
    }
    return fail(win32::lastError("lock " + baseDir, code));
  }
  switch (WaitForSingleObject(mutex, 0)) {
    case WAIT_OBJECT_0:
    case WAIT_ABANDONED:  // a run that was killed: its library is ours now
      return std::make_unique<MutexLock>(mutex);
    case WAIT_TIMEOUT:
      CloseHandle(mutex);
      return fail(Error("lock " + baseDir + ": held by another run", ErrorKind::held));
    default: {
      Error error = win32::lastError("lock " + baseDir);
      CloseHandle(mutex);
      return fail(std::move(error));
    }
  }
}

}  // namespace tunevane::platform
