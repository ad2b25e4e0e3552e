// windows.h must come before shellapi.h.
#include "platform/windows_support.h"

#include <shellapi.h>

#include <algorithm>

#include "platform/command_line.h"
#include "support/child_process.h"

namespace tunevane::testing {

namespace {
// Writes in pieces of at most 1 MiB, so a size_t length always fits the DWORD that WriteFile
// takes. Each pass moves on by what was really written, and the first error ends the output
// silently.
void writeAll(DWORD which, std::string_view data) {
  HANDLE handle = GetStdHandle(which);
  while (!data.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), 1 << 20));
    if (!WriteFile(handle, data.data(), chunk, &written, nullptr)) return;
    data.remove_prefix(written);
  }
}
}  // namespace

std::vector<std::string> ownArguments() {
  int count = 0;
  // The array and its strings are one block that LocalFree releases, so each argument is converted
  // to UTF-8 before that.
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 0; i < count; ++i) args.push_back(platform::win32::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

std::string ownExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    // A path that does not fit is cut and n equals the buffer size, so only a smaller n proves the
    // path whole. The buffer then grows from 260 to 520, 1040 and so on until it fits.
    DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return platform::win32::narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

std::vector<int> ownOpenDescriptors() { return {}; }

StrayDescriptor::StrayDescriptor() = default;
StrayDescriptor::~StrayDescriptor() = default;

void writeStdout(std::string_view data) { writeAll(STD_OUTPUT_HANDLE, data); }
void writeStderr(std::string_view data) { writeAll(STD_ERROR_HANDLE, data); }

bool startLeavingRunning(const std::string& program, const std::vector<std::string>& args) {
  std::wstring commandLine = L"\"" + platform::win32::widen(program) + L"\"";
  for (const std::string& arg : args) commandLine += L" \"" + platform::win32::widen(arg) + L"\"";
  // Inheritable copies of our output handles: the new process holds them as its own.
  HANDLE handles[2] = {nullptr, nullptr};
  const DWORD which[2] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 2; ++i) {
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(which[i]), GetCurrentProcess(),
                         &handles[i], 0, TRUE, DUPLICATE_SAME_ACCESS)) {
      // If the second copy fails, the first is already open and must be closed here; the entry
      // still null is skipped.
      for (HANDLE handle : handles) {
        if (handle != nullptr) CloseHandle(handle);
      }
      return false;
    }
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = handles[0];
  startup.hStdError = handles[1];
  PROCESS_INFORMATION info{};
  // CreateProcessW may write into the command line, hence the mutable data(). Handle inheritance
  // must be on, or the duplicated handles would mean nothing in the new process.
  const BOOL started = CreateProcessW(platform::win32::widen(program).c_str(), commandLine.data(),
                                      nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  // The new process has its own copies by now, so ours are closed whether or not it started.
  for (HANDLE handle : handles) CloseHandle(handle);
  if (!started) return false;
  // Closing these handles does not end the process; it only gives up our means to wait for it.
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

// Windows cannot replace a running process, so this one starts the program, waits for it and hands
// back its exit code.
int runInstead(const std::string& program, const std::vector<std::string>& args) {
  std::wstring commandLine = platform::win32::widen(platform::windowsCommandLine(program, args));
  // Inheritable copies of our standard handles, as startLeavingRunning makes them.
  HANDLE handles[3] = {nullptr, nullptr, nullptr};
  // The order matches the startup fields below: input, output, error.
  const DWORD which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int i = 0; i < 3; ++i) {
    DuplicateHandle(GetCurrentProcess(), GetStdHandle(which[i]), GetCurrentProcess(),
                    &handles[i], 0, TRUE, DUPLICATE_SAME_ACCESS);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = handles[0];
  startup.hStdOutput = handles[1];
  startup.hStdError = handles[2];
  PROCESS_INFORMATION info{};
  const BOOL started =
      CreateProcessW(platform::win32::widen(program).c_str(), commandLine.data(), nullptr,
                     nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
  // An entry is still null if its handle could not be duplicated.
  for (HANDLE handle : handles) {
    if (handle != nullptr) CloseHandle(handle);
  }
  if (!started) {
    writeStderr("cannot run " + program + ": error " + std::to_string(GetLastError()) + "\n");
    return 127;
  }
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  // Stays 1 if the exit code cannot be read, so that case does not pass for success.
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  CloseHandle(info.hProcess);
  // Codes above the int range come out negative: 0xC0000005 becomes -1073741819.
  return static_cast<int>(code);
}

}  // namespace tunevane::testing
