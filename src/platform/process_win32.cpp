// Child processes on Windows: CreateProcessW with an explicit list of inherited handles,
// every child inside one job that dies with this process.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/process.h"
#include "platform/process_launch.h"
#include "platform/tool_platform.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

using win32::ScopedHandle;

// The one job of this process. Its handle is never closed on purpose: the system closes
// it when we end, however we end, and the kill-on-close limit then ends every child (and
// their children, which stay in the job). A system that refuses jobs gets no job: the
// children still run, they just are not tied to us.
HANDLE processJob() {
  static const HANDLE job = [] {
    HANDLE created = CreateJobObjectW(nullptr, nullptr);
    if (created == nullptr) return HANDLE(nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits,
                                 sizeof limits)) {
      CloseHandle(created);
      return HANDLE(nullptr);
    }
    return created;
  }();
  return job;
}

struct Pipe {
  ScopedHandle read;
  ScopedHandle write;
};

// Only the child's (write) end is inheritable, and it is named in the child's handle
// list, so siblings started at the same moment by other threads never receive it.
Result<Pipe> makePipe() {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, nullptr, 64 * 1024)) return fail(win32::lastError("CreatePipe"));
  Pipe pipe{ScopedHandle(read), ScopedHandle(write)};
  if (!SetHandleInformation(write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    return fail(win32::lastError("SetHandleInformation"));
  }
  return pipe;
}

Result<ScopedHandle> openNullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  HANDLE device = CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                              OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) return fail(win32::lastError("open NUL"));
  return ScopedHandle(device);
}

// An inheritable copy of one of our own standard handles; the original may not be
// inheritable, and a handle list accepts only inheritable handles. Without a usable
// handle of our own the child writes to the null device.
Result<ScopedHandle> copyOfOwn(DWORD which) {
  HANDLE own = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own != nullptr && own != INVALID_HANDLE_VALUE &&
      DuplicateHandle(GetCurrentProcess(), own, GetCurrentProcess(), &copy, 0, TRUE,
                      DUPLICATE_SAME_ACCESS)) {
    return ScopedHandle(copy);
  }
  return openNullDevice(GENERIC_WRITE);
}

class AttributeList {
 public:
  AttributeList() = default;
  AttributeList(const AttributeList&) = delete;
  AttributeList& operator=(const AttributeList&) = delete;
  ~AttributeList() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }

  // `handles` must outlive the list: the list points into it.
  Status inheritOnly(std::vector<HANDLE>& handles) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      return fail(win32::lastError("InitializeProcThreadAttributeList"));
    }
    list_ = list;
    if (!UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return fail(win32::lastError("UpdateProcThreadAttribute"));
    }
    return {};
  }

  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// The child end for one output stream; `pipe` is filled when the stream is captured.
Result<ScopedHandle> childEndFor(StreamMode mode, DWORD own, Pipe& pipe) {
  switch (mode) {
    case StreamMode::inherit:
      return copyOfOwn(own);
    case StreamMode::capture: {
      Result<Pipe> made = makePipe();
      if (!made) return fail(made.error());
      pipe = std::move(*made);
      return std::move(pipe.write);
    }
    case StreamMode::discard:
      break;
  }
  return openNullDevice(GENERIC_WRITE);
}

// Once the child has ended, what is left in its pipes is read for at most this long: a
// process it started (Wine's desktop process, an updater, a runtime kept warm) may have
// inherited them and hold them open for good.
constexpr ULONGLONG kAfterExitMs = 1000;
// Anonymous pipes cannot be waited on together with the process, so they are looked at
// this often while nothing arrives.
constexpr DWORD kPollMs = 5;

struct Capture {
  HANDLE pipe = nullptr;  // none: not captured
  std::string* sink = nullptr;
};

// Reads both captured pipes side by side, so that neither fills up and stalls the child,
// until each has ended or, once the child has ended, until kAfterExitMs have passed. True
// when a pipe was still held open then. With a `deadline` (a tick count, 0 for none),
// reading stops there while the child still runs.
bool collect(HANDLE process, Capture (&captures)[2], ULONGLONG deadline) {
  char buffer[65536];
  bool ended = false;
  ULONGLONG until = 0;
  for (;;) {
    bool open = false;
    bool moved = false;
    for (Capture& capture : captures) {
      if (capture.pipe == nullptr) continue;
      DWORD available = 0;
      // Fails with ERROR_BROKEN_PIPE once every writer has closed and all was read.
      if (!PeekNamedPipe(capture.pipe, nullptr, 0, nullptr, &available, nullptr)) {
        capture.pipe = nullptr;
        continue;
      }
      open = true;
      if (available == 0) continue;
      DWORD got = 0;
      if (!ReadFile(capture.pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got,
                    nullptr)) {
        capture.pipe = nullptr;
        continue;
      }
      capture.sink->append(buffer, got);
      moved = true;
    }
    if (!open) return false;
    if (!ended) {
      if (deadline != 0 && GetTickCount64() >= deadline) return false;
      if (WaitForSingleObject(process, moved ? 0 : kPollMs) == WAIT_OBJECT_0) {
        ended = true;
        until = GetTickCount64() + kAfterExitMs;
      }
    } else if (GetTickCount64() >= until) {
      return true;
    } else if (!moved) {
      Sleep(kPollMs);
    }
  }
}

void addOnce(std::vector<HANDLE>& handles, HANDLE handle) {
  for (HANDLE seen : handles) {
    if (seen == handle) return;
  }
  handles.push_back(handle);
}

}  // namespace

Result<ChildOutcome> launchAndCollect(const ProcessSpec& spec, ProcessResult& result,
                                      bool& started) {
  Result<std::string> program = findProgram(spec.program);
  if (!program) return fail(program.error());
  const std::string what = "fork/exec " + *program;

  std::wstring commandLine = win32::widen(windowsCommandLine(*program, spec.args));
  if (commandLine.size() >= 32767) return fail(Error(what + ": the command line is too long"));

  Result<ScopedHandle> input = openNullDevice(GENERIC_READ);
  if (!input) return fail(input.error());
  Pipe outPipe;
  Pipe errPipe;
  const StreamMode outMode = spec.mergeOutput ? StreamMode::capture : spec.stdoutMode;
  Result<ScopedHandle> output = childEndFor(outMode, STD_OUTPUT_HANDLE, outPipe);
  if (!output) return fail(output.error());
  Result<ScopedHandle> error = spec.mergeOutput
                                   ? Result<ScopedHandle>(ScopedHandle())
                                   : childEndFor(spec.stderrMode, STD_ERROR_HANDLE, errPipe);
  if (!error) return fail(error.error());
  const HANDLE errorHandle = spec.mergeOutput ? output->get() : error->get();

  std::vector<HANDLE> inherited;
  addOnce(inherited, input->get());
  addOnce(inherited, output->get());
  addOnce(inherited, errorHandle);
  AttributeList attributes;
  if (Status listed = attributes.inheritOnly(inherited); !listed) {
    return fail(Error::wrap(what + ": ", listed.error()));
  }

  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input->get();
  startup.StartupInfo.hStdOutput = output->get();
  startup.StartupInfo.hStdError = errorHandle;
  startup.lpAttributeList = attributes.get();

  // Console children share our console. Only when we have no console window at all do
  // they get a hidden one, so nothing flashes on the screen. Suspended until in the job,
  // so that anything the child starts is in the job too.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  if (GetConsoleWindow() == nullptr) flags |= CREATE_NO_WINDOW;

  const std::wstring application = win32::widen(*program);
  // Windows keeps a working folder of at most MAX_PATH - 2 characters for a child that is
  // not long-path aware; a longer one (a deep staging folder) would fail the start, so such
  // a child works in the system folder, where nothing is planted.
  std::wstring workingDir = win32::widen(spec.workingDir);
  if (workingDir.size() > MAX_PATH - 2) workingDir = win32::widen(systemFolder());
  PROCESS_INFORMATION info{};
  const BOOL created = CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr,
                                      TRUE, flags, nullptr,
                                      workingDir.empty() ? nullptr : workingDir.c_str(),
                                      &startup.StartupInfo, &info);
  const DWORD createError = GetLastError();
  // Our copies of the child's ends go at once: the reads below end only when every
  // writer has closed.
  input->reset();
  output->reset();
  error->reset();
  if (!created) return fail(win32::lastError(what, createError));
  ScopedHandle process(info.hProcess);
  ScopedHandle thread(info.hThread);

  // Still suspended: a child that cannot be tied to us never runs a single instruction.
  const auto endUnstarted = [&](Error why) {
    TerminateProcess(process.get(), 1);
    WaitForSingleObject(process.get(), INFINITE);
    return fail(std::move(why));
  };
  if (HANDLE job = processJob(); job != nullptr && !AssignProcessToJobObject(job, process.get())) {
    return endUnstarted(win32::lastError(what + ": AssignProcessToJobObject"));
  }
  if (ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
    return endUnstarted(win32::lastError(what));
  }
  started = true;
  thread.reset();

  Capture captures[2] = {{outPipe.read.get(), &result.out}, {errPipe.read.get(), &result.err}};
  // Our ends close as the pipes go out of scope, which lets a process still holding the
  // other ends go on.
  const ULONGLONG limit = static_cast<ULONGLONG>(spec.timeLimit.count());
  const ULONGLONG deadline = limit > 0 ? GetTickCount64() + limit : 0;
  result.outputHeldOpen = collect(process.get(), captures, deadline);

  if (deadline != 0) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
    if (WaitForSingleObject(process.get(), left) == WAIT_TIMEOUT) {
      TerminateProcess(process.get(), 1);
      WaitForSingleObject(process.get(), INFINITE);
      return fail(timeLimitError(*program, spec.timeLimit));
    }
  }
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  if (!GetExitCodeProcess(process.get(), &code)) {
    return fail(win32::lastError("GetExitCodeProcess"));
  }
  // NTSTATUS values of the error severity are what an unhandled exception ends a process
  // with (0xC0000005, an access violation); no program exits with them on purpose.
  if ((code & 0xC0000000u) == 0xC0000000u) return ChildOutcome::exception(code);
  return ChildOutcome::exited(code);
}

// Windows ends no process by a signal.
std::string signalDescription(int signal) { return "signal " + std::to_string(signal); }

}  // namespace tunevane::platform
