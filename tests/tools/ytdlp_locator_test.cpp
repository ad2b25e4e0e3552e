// The yt-dlp locator's sequence against a scripted system: every way it can end, with
// its log lines, the programs it starts and what it leaves in PATH.
#include "tools/ytdlp_locator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/countdown_latch.h"
#include "fake_tool_host.h"
#include "log_lines.h"
#include "support/log_capture.h"
#include "support/time_limit.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::CapturedLog;
using testing::FakeToolHost;
using testing::kMachineEnvKey;
using testing::kRegMachine;
using testing::kRegUser;
using testing::kSystem;
using testing::kUserEnvKey;
using testing::regQueryOutput;
using testing::finishWithin;
using testing::untimedLines;
using testing::kWingetReset;
using tools::YtDlpLocator;

constexpr const char* kTools = "C:\\Tools";
constexpr const char* kReset = "INF yt-dlp not found; resetting winget sources (winget source reset --force)";
constexpr const char* kInstall = "INF Installing yt-dlp via winget (automatic command)";
constexpr const char* kWingetInstall =
    "winget install -e --id yt-dlp.yt-dlp --accept-source-agreements "
    "--accept-package-agreements --silent";
constexpr const char* kWhere = "C:\\Windows\\system32\\where.exe yt-dlp";
const std::string kWarn =
    "WRN yt-dlp still NOT available in PATH. Please run manually in admin CMD:\n"
    "winget source reset --force\n"
    "winget install -e --id yt-dlp.yt-dlp --accept-source-agreements "
    "--accept-package-agreements --silent\n"
    "Then restart Tunevane.";

struct Scenario {
  const char* name;
  std::function<void(FakeToolHost&)> arrange;
  std::string result;
  std::vector<std::string> log;
  std::vector<std::string> commands;
  std::string path;  // PATH afterwards
};

// Windows: every step, in order, until one finds a yt-dlp that runs.
TEST(YtDlpLocator, WalksTheStepsUntilOneFindsAWorkingYtDlp) {
  const std::string tool = "C:\\Tools\\yt-dlp.exe";
  const std::string links = "C:\\Users\\dj\\AppData\\Local\\Microsoft\\WinGet\\Links";
  const std::string userBin = "C:\\Users\\dj\\bin";
  const std::string machineDirs = "C:\\Program Files\\Tune Tools;%SystemRoot%";
  const std::string startPath = std::string(kSystem) + ";" + kTools;
  const std::vector<Scenario> scenarios = {
      {"on the search path at once",
       [&](FakeToolHost& h) { h.files.insert(tool); },
       tool,
       {"DBG binary passed test: " + tool, "INF ✓ selected yt-dlp from PATH: " + tool},
       {tool + " --version"},
       startPath},
      {"a status error other than missing does not decide",
       [&](FakeToolHost& h) { h.files.insert(tool), h.statFails.insert(tool); },
       tool,
       {"DBG binary passed test: " + tool, "INF ✓ selected yt-dlp from PATH: " + tool},
       {tool + " --version"},
       startPath},
      {"installed by winget into a PATH folder",
       [&](FakeToolHost& h) {
         h.onInstall = [&](FakeToolHost& host, const std::string& id) {
           if (id == "yt-dlp.yt-dlp") host.installTool(kTools, "yt-dlp");
         };
       },
       tool,
       {kReset, kInstall, "DBG binary passed test: " + tool,
        "INF ✓ yt-dlp available in PATH after winget: C:\\Tools"},
       {kWingetReset, kWingetInstall, tool + " --version"},
       startPath},
      {"on PATH but failing its version run counts as missing; `where` lists several",
       [&](FakeToolHost& h) {
         h.files.insert(tool), h.failing.insert(tool);
         h.installTool(links, "yt-dlp");
         h.whereOutput["yt-dlp"] = "  " + links + "\\yt-dlp.exe\r\n" + tool + "\r\n";
       },
       links + "\\yt-dlp.exe",
       {"DBG binary failed version test: " + tool + " - exit status 1", kReset, kInstall,
        "DBG binary failed version test: " + tool + " - exit status 1",
        "DBG binary passed test: " + links + "\\yt-dlp.exe",
        "INF ✓ yt-dlp found via 'where' in: " + links + " (added to PATH)"},
       {tool + " --version", kWingetReset, kWingetInstall, tool + " --version", kWhere,
        links + "\\yt-dlp.exe --version"},
       links + ";" + startPath},
      {"`where` lists a file that does not exist; the registry's PATH has it",
       [&](FakeToolHost& h) {
         h.whereOutput["yt-dlp"] = "C:\\Gone\\yt-dlp.exe\r\n";
         h.installTool(userBin, "yt-dlp");
         h.regOutput[kMachineEnvKey] = regQueryOutput("HKEY_LOCAL_MACHINE\\...", "Path", machineDirs);
         h.regOutput[kUserEnvKey] = regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path", userBin);
       },
       userBin + "\\yt-dlp.exe",
       {kReset, kInstall, "DBG binary passed test: " + userBin + "\\yt-dlp.exe",
        "INF ✓ yt-dlp available after PATH refresh: " + userBin},
       {kWingetReset, kWingetInstall, kWhere, kRegMachine, kRegUser,
        userBin + "\\yt-dlp.exe --version"},
       userBin + ";" + machineDirs + ";" + startPath},
      {"a `where` folder that does not help stays in PATH; nothing found",
       [&](FakeToolHost& h) {
         h.installTool("C:\\Where", "yt-dlp");
         h.failing.insert("C:\\Where\\yt-dlp.exe");
         h.whereOutput["yt-dlp"] = "C:\\Where\\yt-dlp.exe\r\n";
       },
       "yt-dlp",
       {kReset, kInstall, "DBG binary failed version test: C:\\Where\\yt-dlp.exe - exit status 1",
        "DBG binary failed version test: C:\\Where\\yt-dlp.exe - exit status 1", kWarn},
       {kWingetReset, kWingetInstall, kWhere, "C:\\Where\\yt-dlp.exe --version", kRegMachine,
        kRegUser, "C:\\Where\\yt-dlp.exe --version"},
       "C:\\Where;" + startPath},
      {"nothing anywhere",
       [](FakeToolHost&) {},
       "yt-dlp",
       {kReset, kInstall, kWarn},
       {kWingetReset, kWingetInstall, kWhere, kRegMachine, kRegUser},
       startPath},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    CapturedLog log;
    FakeToolHost host;
    host.env["PATH"] = startPath;
    s.arrange(host);
    YtDlpLocator locator(host, host.winget);

    EXPECT_EQ(locator.getYtDlpBinaryWithFallback(), s.result);
    EXPECT_THAT(untimedLines(log), ElementsAreArray(s.log));
    EXPECT_THAT(host.commands(), ElementsAreArray(s.commands));
    EXPECT_EQ(host.path(), s.path);
    // Every program, the version probes too, works in the system folder: yt-dlp would
    // read a yt-dlp.conf in the folder we were started from.
    for (const platform::ProcessSpec& spec : host.specs()) {
      EXPECT_EQ(spec.workingDir, kSystem) << spec.program;
    }

    // The answer is kept, also the bare name: no lookup, no program, no line.
    const int lookups = host.lookups();
    EXPECT_EQ(locator.getYtDlpBinaryWithFallback(), s.result);
    EXPECT_EQ(host.lookups(), lookups);
    EXPECT_EQ(host.commands().size(), s.commands.size());
    EXPECT_EQ(log.lines().size(), s.log.size());
  }
}

TEST(YtDlpLocator, WingetResetDiscardsItsOutputAndTheInstallShowsItsOwn) {
  CapturedLog log;
  FakeToolHost host;
  YtDlpLocator locator(host, host.winget);
  locator.getYtDlpBinaryWithFallback();
  const std::vector<platform::ProcessSpec> specs = host.specs();
  ASSERT_GE(specs.size(), 2u);
  EXPECT_EQ(specs[0].stdoutMode, platform::StreamMode::discard);
  EXPECT_EQ(specs[0].stderrMode, platform::StreamMode::discard);
  EXPECT_EQ(specs[1].stdoutMode, platform::StreamMode::inherit);
  EXPECT_EQ(specs[1].stderrMode, platform::StreamMode::inherit);
  EXPECT_FALSE(specs[0].mergeOutput || specs[1].mergeOutput);
}

// Without winget, `where` and the registry only the search path is tried, and the
// warning names the package manager.
TEST(YtDlpLocator, OtherSystemsOnlySearchThePath) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    CapturedLog log;
    FakeToolHost host;
    host.platform = {false, PathStyle::posix, ':'};
    host.env["PATH"] = "/usr/local/bin:/usr/bin";
    if (present) host.installTool("/usr/bin", "yt-dlp");
    YtDlpLocator locator(host, host.winget);

    if (present) {
      EXPECT_EQ(locator.getYtDlpBinaryWithFallback(), "/usr/bin/yt-dlp");
      EXPECT_THAT(untimedLines(log), ElementsAre("DBG binary passed test: /usr/bin/yt-dlp",
                                                 "INF ✓ selected yt-dlp from PATH: /usr/bin/yt-dlp"));
      EXPECT_THAT(host.commands(), ElementsAre("/usr/bin/yt-dlp --version"));
    } else {
      EXPECT_EQ(locator.getYtDlpBinaryWithFallback(), "yt-dlp");
      EXPECT_THAT(untimedLines(log),
                  ElementsAre("WRN yt-dlp still NOT available in PATH. Please install it with "
                              "the system's package manager, for example:\n"
                              "sudo apt install yt-dlp\nThen restart Tunevane."));
      EXPECT_THAT(host.commands(), ElementsAre());
    }
    EXPECT_EQ(host.path(), "/usr/local/bin:/usr/bin");
  }
}

// Tasks ask for the path all at once once it is known: none of them looks it up again or
// logs anything.
TEST(YtDlpLocator, ResolvedAnswerIsReadFromEveryThreadWithoutALookup) {
  for (bool present : {true, false}) {
    SCOPED_TRACE(present);
    CapturedLog log;
    FakeToolHost host;
    host.env["PATH"] = kTools;
    if (present) host.installTool(kTools, "yt-dlp");
    YtDlpLocator locator(host, host.winget);
    const std::string first = locator.getYtDlpBinaryWithFallback();
    const int lookups = host.lookups();
    const std::size_t lines = log.lines().size();
    const std::size_t commands = host.commands().size();

    std::vector<std::string> seen(8);
    finishWithin(std::chrono::seconds(60), [&] {
      std::vector<std::jthread> tasks;
      for (std::string& answer : seen) {
        tasks.emplace_back([&] {
          for (int i = 0; i < 200; ++i) answer = locator.getYtDlpBinaryWithFallback();
        });
      }
    });
    for (const std::string& answer : seen) EXPECT_EQ(answer, first);
    EXPECT_EQ(host.lookups(), lookups);
    EXPECT_EQ(log.lines().size(), lines);
    EXPECT_EQ(host.commands().size(), commands);
  }
}

// Should several threads ask before anything is known, one resolves and the others wait
// for its answer.
TEST(YtDlpLocator, ConcurrentFirstCallsResolveOnce) {
  CapturedLog log;
  FakeToolHost host;
  host.env["PATH"] = kTools;
  host.installTool(kTools, "yt-dlp");
  // The first lookup lingers, so the other threads arrive while it runs.
  std::atomic<bool> first{true};
  host.onLookup = [&] {
    if (first.exchange(false)) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  };
  YtDlpLocator locator(host, host.winget);
  std::vector<std::string> seen(8);
  finishWithin(std::chrono::seconds(60), [&] {
    // The threads start together. Not with std::latch: the MinGW build's one can miss the
    // wake-up of its last arrival and leave its waiters blocked for good.
    CountdownLatch start;
    start.raise(seen.size());
    std::vector<std::jthread> tasks;
    for (std::string& answer : seen) {
      tasks.emplace_back([&] {
        start.lower();
        start.wait();
        answer = locator.getYtDlpBinaryWithFallback();
      });
    }
  });
  for (const std::string& answer : seen) EXPECT_EQ(answer, "C:\\Tools\\yt-dlp.exe");
  EXPECT_EQ(host.lookups(), 1);
  EXPECT_EQ(log.linesWith("✓ selected yt-dlp from PATH").size(), 1u);
}

}  // namespace
}  // namespace tunevane
