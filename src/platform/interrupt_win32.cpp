// Console control events: the process ends on its own terms, after its children.
#include <atomic>
#include <utility>

#include "platform/console.h"
#include "platform/interrupt.h"
#include "platform/process.h"
#include "platform/windows_support.h"

namespace tunevane::platform {

namespace {

// Set once, before the handler is installed; read only by the handler.
struct InterruptEnd {
  std::function<void()> beforeEnd;
  std::chrono::milliseconds grace{0};
  std::atomic<bool> ending{false};
};

InterruptEnd& interruptEnd() {
  static InterruptEnd end;
  return end;
}

// The exit status Windows gives a process that Ctrl+C ends.
constexpr int kControlCExit = static_cast<int>(0xC000013AU);

// Runs on a thread the system starts for the event.
BOOL WINAPI onControlEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  InterruptEnd& end = interruptEnd();
  // A second event while the first is being handled waits for the end that is coming:
  // returning would let the system end the process at once, and its children with it.
  if (end.ending.exchange(true)) {
    for (;;) Sleep(INFINITE);
  }
  (void)stopStartingChildrenAndWait(end.grace);
  // After the wait: a download that ended meanwhile has shown its progress in the title.
  if (end.beforeEnd) end.beforeEnd();
  exitNow(kControlCExit);
}

}  // namespace

void endGracefullyOnInterrupt(std::function<void()> beforeEnd, std::chrono::milliseconds grace) {
  InterruptEnd& end = interruptEnd();
  end.beforeEnd = std::move(beforeEnd);
  end.grace = grace;
  (void)SetConsoleCtrlHandler(onControlEvent, TRUE);
}

}  // namespace tunevane::platform
