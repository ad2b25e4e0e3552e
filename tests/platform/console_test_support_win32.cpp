#include "platform/console_test_support.h"
#include "platform/windows_support.h"

namespace tunevane::testing {

namespace {

using platform::win32::lastError;
using platform::win32::narrow;
using platform::win32::widen;

DWORD handleIdOf(StdStream stream) {
  switch (stream) {
    case StdStream::input: return STD_INPUT_HANDLE;
    case StdStream::output: return STD_OUTPUT_HANDLE;
    case StdStream::error: return STD_ERROR_HANDLE;
  }
  return STD_OUTPUT_HANDLE;
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

StdStreamRedirect::StdStreamRedirect(StdStream stream, const std::string& path) : stream_(stream) {
  const bool input = stream == StdStream::input;
  HANDLE file = CreateFileW(widen(path).c_str(), input ? GENERIC_READ : GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            input ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    failure_ = lastError("CreateFile").message();
    return;
  }
  saved_ = reinterpret_cast<std::intptr_t>(GetStdHandle(handleIdOf(stream)));
  if (!SetStdHandle(handleIdOf(stream), file)) {
    failure_ = lastError("SetStdHandle").message();
    CloseHandle(file);
    return;
  }
  file_ = reinterpret_cast<std::intptr_t>(file);
}

StdStreamRedirect::~StdStreamRedirect() {
  if (file_ == -1) return;
  SetStdHandle(handleIdOf(stream_), asHandle(saved_));
  CloseHandle(asHandle(file_));
}

struct TestConsole::State {
  HANDLE buffer = INVALID_HANDLE_VALUE;
  HANDLE savedOutput = nullptr;
  bool allocated = false;
};

TestConsole::TestConsole(bool processesSequences) : state_(std::make_unique<State>()) {
  std::string allocFailure;
  if (GetConsoleWindow() == nullptr) {
    if (AllocConsole()) {
      state_->allocated = true;
    } else {
      allocFailure = lastError("AllocConsole").message() + "; ";
    }
  }
  state_->buffer = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (state_->buffer == INVALID_HANDLE_VALUE) {
    // Under Wine a console exists only when the program was started from a terminal.
    unavailable_ = "no console to write to: " + allocFailure +
                   lastError("CreateConsoleScreenBuffer").message();
    return;
  }
  DWORD mode = 0;
  if (!GetConsoleMode(state_->buffer, &mode)) {
    unavailable_ = lastError("GetConsoleMode").message();
    return;
  }
  constexpr DWORD kVirtualTerminal = 0x0004;
  mode = processesSequences ? (mode | kVirtualTerminal) : (mode & ~kVirtualTerminal);
  if (!SetConsoleMode(state_->buffer, mode)) {
    unavailable_ = lastError("SetConsoleMode").message();
    return;
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(state_->buffer, &info)) {
    unavailable_ = lastError("GetConsoleScreenBufferInfo").message();
    return;
  }
  initial_ = info.wAttributes;
  state_->savedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, state_->buffer);
}

TestConsole::~TestConsole() {
  if (state_->savedOutput != nullptr) SetStdHandle(STD_OUTPUT_HANDLE, state_->savedOutput);
  if (state_->buffer != INVALID_HANDLE_VALUE) CloseHandle(state_->buffer);
  if (state_->allocated) FreeConsole();
}

std::uint16_t TestConsole::currentAttributes() const {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return GetConsoleScreenBufferInfo(state_->buffer, &info) ? info.wAttributes : 0;
}

std::string TestConsole::rowText(int row, int count) const {
  std::wstring text(static_cast<size_t>(count), L'\0');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(state_->buffer, text.data(), static_cast<DWORD>(count),
                              COORD{0, static_cast<SHORT>(row)}, &read);
  text.resize(read);
  return narrow(text);
}

std::vector<std::uint16_t> TestConsole::rowAttributes(int row, int count) const {
  std::vector<WORD> cells(static_cast<size_t>(count));
  DWORD read = 0;
  ReadConsoleOutputAttribute(state_->buffer, cells.data(), static_cast<DWORD>(count),
                             COORD{0, static_cast<SHORT>(row)}, &read);
  cells.resize(read);
  return std::vector<std::uint16_t>(cells.begin(), cells.end());
}

}  // namespace tunevane::testing
