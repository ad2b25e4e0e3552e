/*
 * Carries out the child side of the process tests and supplies the helpers with which the parent
 * side starts it and checks its output. A static initializer tests the environment and hands the
 * arguments to actAsChild, whose return value becomes the exit code. Several actions start a
 * further child through childSpec, which passes through the same initializer because it inherits
 * the variable. Processes coordinate through marker files: a step creates the file and the waiting
 * process polls for it, so the order of steps in a script carries meaning.
 */
#include "process_child.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "console_events.h"
#include "net/http.h"
#include "platform/env.h"
#include "platform/interrupt.h"
#include "platform/process_setup.h"
#include "platform/recycle_bin.h"
#include "support/child_process.h"

namespace tunevane::testing {

// The length prefix keeps borders clear whatever bytes an argument holds, line breaks and empty
// strings included: {"a b", ""} becomes "3:a b\n0:\n".
std::string frameArguments(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& arg : args) out += std::to_string(arg.size()) + ":" + arg + "\n";
  return out;
}

// The text depends only on its parameters, so a test can rebuild what the child wrote and compare
// it whole. Index 0 holds 'a', 97 holds 'b', and after 26 letters index 2522 holds 'a' again; the
// bytes between are `tag`.
std::string floodText(char tag, size_t bytes) {
  std::string out(bytes, tag);
  // Every 97th byte carries a running letter; the odd stride keeps chunk borders visible.
  for (size_t i = 0; i < bytes; i += 97) out[i] = static_cast<char>('a' + (i / 97) % 26);
  return out;
}

// Sets only the program and its arguments. The caller's environment must already hold
// kChildVariable as "1", or the started program would run the tests instead of the action; stream
// modes stay at their defaults until the caller changes them.
platform::ProcessSpec childSpec(std::vector<std::string> args) {
  platform::ProcessSpec spec;
  spec.program = ownExecutablePath();
  spec.args = std::move(args);
  return spec;
}

namespace {

// Any name other than the two tested here means discard, a misspelt one included.
platform::StreamMode modeNamed(const std::string& name) {
  if (name == "inherit") return platform::StreamMode::inherit;
  if (name == "capture") return platform::StreamMode::capture;
  return platform::StreamMode::discard;
}

void sleepMs(const std::string& ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(ms)));
}

// Goes through u8string so that the bytes are read as UTF-8; a path built from a plain string
// would use the native narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// Waits up to a minute for `file` to appear.
bool appears(const std::filesystem::path& file) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::filesystem::exists(file)) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// See "interrupt" in process_child.h.
int endByControlC(const std::string& dir, const std::string& grandchildMs) {
  if (!takeOwnConsole()) return 104;
  // Installed before the grandchild starts, so the hook is in place when Ctrl+C is raised. The
  // grace of 60 s is shorter than the final wait of 90 s, which keeps 103 from being returned
  // while an end is still within its grace.
  platform::endGracefullyOnInterrupt(
      [ended = pathOf(dir + "/ended"), report = pathOf(dir + "/before-end")] {
        std::ofstream(report) << (std::filesystem::exists(ended) ? "ended" : "running");
      },
      std::chrono::seconds(60));
  // run blocks while the grandchild lives, hence a thread of its own, with copies of the strings
  // because it is detached. The script ignores Ctrl+C before it touches "started", so that marker
  // also tells that the event can be raised.
  std::thread([dir, grandchildMs] {
    (void)platform::systemProcessRunner().run(
        childSpec({"script", "ignore-ctrl-c", "touch:" + dir + "/started", "sleep:" + grandchildMs,
                   "touch:" + dir + "/ended"}));
  }).detach();
  if (!appears(pathOf(dir + "/started"))) return 102;
  if (!raiseControlC()) return 105;
  // The handler ends the process; reaching the end of this wait means it never came.
  std::this_thread::sleep_for(std::chrono::seconds(90));
  return 103;
}

// Runs the steps in order and splits each at its first colon only, so "touch:C:\x" keeps the path
// "C:\x". A step without a colon has an empty value, an unknown kind is passed over, and "exit"
// drops the steps after it.
int runScript(const std::vector<std::string>& steps) {
  for (const std::string& step : steps) {
    const size_t colon = step.find(':');
    const std::string kind = step.substr(0, colon);
    const std::string value = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (kind == "out") writeStdout(value);
    if (kind == "err") writeStderr(value);
    if (kind == "sleep") sleepMs(value);
    if (kind == "touch") std::ofstream(std::filesystem::path(std::u8string(value.begin(), value.end())));
    if (kind == "exit") return std::stoi(value);
    if (kind == "raise") std::raise(std::stoi(value));
    if (kind == "ignore-ctrl-c") ignoreControlC();
  }
  return 0;
}

// Returns the exit code: 100 when no action is given, 101 when the action is unknown or has the
// wrong number of arguments, since the count is part of each match.
int actAsChild(const std::vector<std::string>& argv) {
  if (argv.size() < 2) return 100;
  const std::string& action = argv[1];
  const std::vector<std::string> rest(argv.begin() + 2, argv.end());
  if (action == "args") {
    writeStdout(frameArguments(rest));
    return 0;
  }
  if (action == "env" && rest.size() == 1) {
    writeStdout(platform::getEnv(rest[0]).value_or("<unset>"));
    return 0;
  }
  if (action == "flood" && rest.size() == 1) {
    const size_t total = static_cast<size_t>(std::stoi(rest[0])) << 20;
    const std::string out = floodText('o', total);
    const std::string err = floodText('e', total);
    // Small alternating chunks: each pipe fills up many times while the other is written.
    const size_t chunk = 48 * 1024;
    // substr shortens the last chunk: 4 MiB is 85 chunks of 49152 bytes and one of 16384.
    for (size_t at = 0; at < total; at += chunk) {
      writeStdout(std::string_view(out).substr(at, chunk));
      writeStderr(std::string_view(err).substr(at, chunk));
    }
    return 0;
  }
  if (action == "script") return runScript(rest);
  if (action == "relay" && rest.size() == 2) {
    platform::ProcessSpec spec = childSpec({"script", "out:grand-out", "err:grand-err"});
    spec.stdoutMode = modeNamed(rest[0]);
    spec.stderrMode = modeNamed(rest[1]);
    platform::ProcessResult result = platform::systemProcessRunner().run(spec);
    writeStdout("relay-done");
    return result.status ? 0 : 1;
  }
  if (action == "orphan" && rest.size() == 2) {
    const std::string marker = rest[1];
    // Detached because run would last as long as the grandchild, while this process has to end
    // before it. The captures are copies, as the thread can outlive this block.
    std::thread([ms = rest[0], marker] {
      platform::ProcessSpec spec = childSpec({"script", "touch:" + marker, "sleep:" + ms});
      spec.stdoutMode = platform::StreamMode::inherit;
      platform::systemProcessRunner().run(spec);
    }).detach();
    // Ends only once the grandchild runs: its marker file is its report that it started.
    const std::filesystem::path file(std::u8string(marker.begin(), marker.end()));
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(file)) {
      if (std::chrono::steady_clock::now() > limit) return 102;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }
  if (action == "leave-holder" && rest.size() == 1) {
    if (!startLeavingRunning(ownExecutablePath(), {"hold", rest[0]})) return 102;
    writeStdout("tool-done");
    return 0;
  }
  if (action == "hold" && rest.size() == 1) {
    waitForFile(rest[0], 60000);
    return 0;
  }
  if (action == "cwd") {
    const std::u8string dir = std::filesystem::current_path().u8string();
    writeStdout(std::string(dir.begin(), dir.end()));
    return 0;
  }
  // Starts a grandchild that still has `ms` to run once its marker file exists and that
  // writes "<marker>.end" as its last act, then stops the starts and waits:
  // "<waited>|<grandchild ended before the wait returned>|<later start>".
  if (action == "stop-and-wait" && rest.size() == 2) {
    const std::string marker = rest[1];
    const std::string endMarker = marker + ".end";
    // Capturing the markers by reference is sound only because the thread is joined before they go
    // out of scope.
    std::thread grandchild([&, ms = rest[0]] {
      platform::ProcessSpec spec =
          childSpec({"script", "touch:" + marker, "sleep:" + ms, "touch:" + endMarker});
      (void)platform::systemProcessRunner().run(spec);
    });
    // Waiting for this file puts the start before the stop; otherwise the grandchild itself could
    // be the start that is refused.
    const std::filesystem::path file(std::u8string(marker.begin(), marker.end()));
    while (!std::filesystem::exists(file)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool waited = platform::stopStartingChildrenAndWait(std::chrono::seconds(30));
    // Has to be read before the join: after it the grandchild is over in either case, and the
    // answer would no longer tell whether the wait had lasted long enough.
    const bool endedFirst =
        std::filesystem::exists(std::filesystem::path(std::u8string(endMarker.begin(), endMarker.end())));
    grandchild.join();
    platform::ProcessResult later = platform::systemProcessRunner().run(childSpec({"script", "out:x"}));
    writeStdout(std::string(waited ? "waited" : "timed-out") + "|" +
                (endedFirst ? "ended" : "running") + "|" +
                (later.status ? "started" : later.status.error().message()));
    return 0;
  }
  if (action == "interrupt" && rest.size() == 2) return endByControlC(rest[0], rest[1]);
  if (action == "fds") {
    std::string list;
    for (int fd : ownOpenDescriptors()) list += (list.empty() ? "" : " ") + std::to_string(fd);
    writeStdout(list);
    return 0;
  }
  if (action == "find" && rest.size() == 3) {
    const std::string& dir = rest[1];
    std::filesystem::current_path(std::filesystem::path(std::u8string(dir.begin(), dir.end())));
    if (rest[2] == "no-cwd") (void)platform::setEnv("NoDefaultCurrentDirectoryInExePath", "1");
    Result<std::string> found = platform::findProgram(rest[0]);
    writeStdout(found ? "ok:" + *found : "error:" + found.error().message());
    return 0;
  }
  if (action == "recycle" && rest.size() == 1) {
    Status moved = platform::moveToRecycleBin(rest[0]);
    if (moved) {
      writeStdout("ok");
    } else {
      const bool refused = moved.error().is(platform::RecycleBinRefusal::noRecycleBin);
      writeStdout((refused ? "refused:" : "error:") + moved.error().message());
    }
    return 0;
  }
  if (action == "error-mode") {
    writeStdout(systemErrorMode());
    return 0;
  }
  if (action == "quiet-error-mode") {
    // Comes before the start, because a child takes over the mode its parent has at that moment.
    platform::suppressSystemErrorDialogs();
    platform::ProcessSpec spec = childSpec({"error-mode"});
    spec.stdoutMode = platform::StreamMode::capture;
    platform::ProcessResult result = platform::systemProcessRunner().run(spec);
    writeStdout(systemErrorMode() + "|" + result.out);
    return result.status ? 0 : 1;
  }
  if (action == "get" && rest.size() == 1) {
    net::HttpRequest request;
    request.url = rest[0];
    auto response = net::makeHttpTransport()->send(request);
    writeStdout(response ? "ok:" + response->body : "error:" + response.error().message());
    return 0;
  }
  return 101;
}

// Runs before main: a child never reaches the test runner.
const bool kIsChild = [] {
  if (platform::getEnv(kChildVariable).value_or("") != "1") return false;
  // _Exit runs no destructors or atexit handlers and waits for no thread, so the detached threads
  // above cannot hold up the end.
  std::_Exit(actAsChild(ownArguments()));
}();

}  // namespace

}  // namespace tunevane::testing
