// The one way Windows headers enter the program: only *_win32.cpp files include this.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::platform::win32 {

// UTF-8 <-> UTF-16 at the Win32 boundary. Invalid input becomes U+FFFD.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// Bytes in Windows code page `codePage` (an OEM or ANSI code page, or UTF-8) as UTF-8.
// Bytes the code page does not define become U+FFFD.
std::string fromCodePage(std::string_view bytes, UINT codePage);

// True for the codes that mean the entry is not there: file, path, network path or share
// not found, a drive that is not ready, and a file where a folder was expected.
bool isMissingEntryCode(DWORD code);

// The text of message `code` from the system's table, or from `module`'s own table when
// given, without the line break and full stop it ends with, inserts named as in
// lastError; "" when there is none.
std::string systemMessage(DWORD code, HMODULE module = nullptr);

// An error for a failed Win32 call: "<what>: <system message>", classed as
// ErrorKind::missing for isMissingEntryCode. A message written for inserts ("%1 is not a
// valid Win32 application") names "the file" where the insert stood.
Error lastError(std::string_view what, DWORD code = GetLastError());

// The absolute form of `path` that every file-system call of ours uses: backslashes, no
// trailing separator, each element resolved as Windows resolves it.
Result<std::wstring> fullPath(const std::string& path);

// Seam for tests: called before each wait while a tree removal tries again to remove a
// folder that is still "not empty" after everything in it was deleted, and while a move
// tries again to move a file that another program holds open. None by default.
using RetryObserver = void (*)();
void setRetryObserver(RetryObserver observer);

// Owns a HANDLE and closes it.
class ScopedHandle {
 public:
  ScopedHandle() = default;
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~ScopedHandle() { reset(); }

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  HANDLE release() {
    HANDLE h = handle_;
    handle_ = nullptr;
    return h;
  }
  void reset(HANDLE handle = nullptr) {
    if (valid()) CloseHandle(handle_);
    handle_ = handle;
  }

 private:
  HANDLE handle_ = nullptr;
};

}  // namespace tunevane::platform::win32
