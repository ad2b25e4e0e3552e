// One run per library at a time.
#pragma once

#include <memory>
#include <string>

#include "core/error.h"

namespace tunevane::platform {

// Held for as long as it lives; released by the system when the process ends in any way,
// so a killed run never blocks the next one, and nothing is left behind in the library.
class LibraryLock {
 public:
  virtual ~LibraryLock() = default;
};

// Takes the lock of the library folder `baseDir`, which must exist. Fails with
// ErrorKind::held while another process holds it, with another error when the lock cannot
// be had at all (a file system without locks). POSIX: an advisory lock on the folder
// itself, not inherited by children. Windows: a named mutex whose name comes from the
// folder's full path as Windows compares paths.
Result<std::unique_ptr<LibraryLock>> lockLibrary(const std::string& baseDir);

}  // namespace tunevane::platform
