#include <algorithm>
#include <mutex>

#include "platform/console.h"
#include "platform/console_sgr.h"
#include "platform/process.h"
#include "platform/tool_platform.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

using win32::widen;

constexpr DWORD kVirtualTerminalProcessing = 0x0004;  // ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Console writes of very long texts fail on some systems; this size is safe everywhere.
constexpr size_t kConsoleChunk = 8192;

// One lock for both streams: on a console they share one screen and its attributes.
std::mutex& consoleLock() {
  static std::mutex lock;
  return lock;
}

// A file or pipe: the bytes as they are, the rest after a partial write.
Status writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD size = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(handle, bytes.data(), size, &written, nullptr)) {
      return fail(win32::lastError("WriteFile"));
    }
    if (written == 0) return fail("WriteFile: nothing written");
    bytes.remove_prefix(written);
  }
  return {};
}

Status writeConsole(HANDLE handle, std::wstring_view text) {
  while (!text.empty()) {
    size_t size = std::min(text.size(), kConsoleChunk);
    // Never split a surrogate pair between two writes.
    if (size < text.size() && size > 1 && text[size - 1] >= 0xD800 && text[size - 1] <= 0xDBFF) {
      --size;
    }
    DWORD written = 0;
    if (!WriteConsoleW(handle, text.data(), static_cast<DWORD>(size), &written, nullptr)) {
      return fail(win32::lastError("WriteConsole"));
    }
    if (written == 0) return fail("WriteConsole: nothing written");
    text.remove_prefix(std::min<size_t>(written, text.size()));
  }
  return {};
}

class StdHandleSink final : public LineSink {
 public:
  explicit StdHandleSink(DWORD which) : which_(which) {}

  Status writeLine(std::string_view line) override {
    std::lock_guard<std::mutex> guard(consoleLock());
    // Asked on every line: the standard handle can be replaced while the program runs.
    HANDLE handle = GetStdHandle(which_);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return fail("no standard handle");
    DWORD mode = 0;
    if (!GetConsoleMode(handle, &mode)) return writeBytes(handle, line);
    if ((mode & kVirtualTerminalProcessing) != 0) return writeConsole(handle, widen(line));
    const WORD saved = savedAttributes(handle);
    WORD current = saved;
    Status status;
    for (const ConsoleTextRun& run : splitColourRuns(line, saved)) {
      if (run.attributes != current) {
        SetConsoleTextAttribute(handle, run.attributes);
        current = run.attributes;
      }
      status = writeConsole(handle, widen(run.text));
      if (!status) break;
    }
    if (current != saved) SetConsoleTextAttribute(handle, saved);
    return status;
  }

 private:
  // The attributes the console had before this program coloured anything. Every line
  // ends with them restored, so reading them again for a new handle is safe.
  WORD savedAttributes(HANDLE handle) {
    if (handle != savedFor_) {
      CONSOLE_SCREEN_BUFFER_INFO info;
      saved_ = GetConsoleScreenBufferInfo(handle, &info)
                   ? info.wAttributes
                   : static_cast<WORD>(kAttributeRed | kAttributeGreen | kAttributeBlue);
      savedFor_ = handle;
    }
    return saved_;
  }

  DWORD which_;
  HANDLE savedFor_ = nullptr;
  WORD saved_ = 0;
};

}  // namespace

LineSink& stdoutSink() {
  static StdHandleSink sink(STD_OUTPUT_HANDLE);
  return sink;
}

LineSink& stderrSink() {
  static StdHandleSink sink(STD_ERROR_HANDLE);
  return sink;
}

void clearConsole() {
  ProcessSpec spec;
  // By its full path and in the system folder: a cmd.exe or cls.bat in the folder the
  // program was started from is never run.
  const std::string system = systemFolder();
  spec.program = joinPath({system, "cmd.exe"}, PathStyle::windows);
  spec.args = {"/c", "cls"};
  spec.workingDir = system;
  spec.stdoutMode = StreamMode::inherit;
  // Whether it worked makes no difference: the console then keeps its content.
  (void)systemProcessRunner().run(spec);
}

namespace {

struct TitleState {
  std::mutex lock;
  bool saved = false;
  std::wstring original;
};

TitleState& titleState() {
  static TitleState state;
  return state;
}

}  // namespace

void setConsoleTitle(std::string_view title) {
  TitleState& state = titleState();
  std::lock_guard guard(state.lock);
  if (!state.saved) {
    // GetConsoleTitleW cannot say how long the title is; 32768 characters hold any.
    std::wstring original(32768, L'\0');
    const DWORD length = GetConsoleTitleW(original.data(), static_cast<DWORD>(original.size()));
    original.resize(length);  // 0 also without a console: every call then does nothing
    state.original = std::move(original);
    state.saved = true;
  }
  (void)SetConsoleTitleW(widen(title).c_str());
}

void restoreConsoleTitle() {
  TitleState& state = titleState();
  std::lock_guard guard(state.lock);
  if (!state.saved) return;
  state.saved = false;
  (void)SetConsoleTitleW(state.original.c_str());
}

std::string readStdinLine() {
  std::string line;
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return line;
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(input, buffer, sizeof buffer, &n, nullptr) || n == 0) return line;
    std::string_view chunk(buffer, n);
    const size_t newline = chunk.find('\n');
    if (newline != std::string_view::npos) {
      line.append(chunk.substr(0, newline + 1));
      return line;
    }
    line.append(chunk);
  }
}

void exitNow(int code) {
  // Ends every thread at once, with no library or static clean-up.
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
  ExitProcess(static_cast<UINT>(code));
}

}  // namespace tunevane::platform
