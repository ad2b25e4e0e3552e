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

// The folder's full path as Windows compares paths, so that "C:\Users\DJ\Desktop\playlists"
// and "c:/users/dj/desktop/playlists/" take the same lock.
Result<std::string> comparablePath(const std::string& baseDir) {
  const std::wstring wide = win32::widen(baseDir);
  DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  std::wstring full;
  for (;;) {
    if (size == 0) return fail(win32::lastError("lock " + baseDir));
    full.assign(size, L'\0');
    const DWORD n = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (n == 0) return fail(win32::lastError("lock " + baseDir));
    if (n < size) {
      full.resize(n);
      break;
    }
    size = n;
  }
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return pathComparisonKey(win32::narrow(full));
}

}  // namespace

Result<std::unique_ptr<LibraryLock>> lockLibrary(const std::string& baseDir) {
  if (Status usable = refuseNulByte("lock", baseDir); !usable) return fail(usable.error());
  Result<std::string> key = comparablePath(baseDir);
  if (!key) return fail(key.error());
  // Global, so a run in another session (a scheduled start) meets it too. A mutex that
  // exists but that we may not open was made by a run of another account on this folder.
  const std::wstring name = L"Global\\Tunevane-library-" + win32::widen(shortHash(*key));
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
