// Whole runs of the real program against the stand-in services: each test gets its own
// home folder, its own stand-in state and a scenario it may change between runs.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "standin/standin.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::e2e {

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  // Records the stand-ins served during this run.
  std::vector<standin::RequestRecord> requests;

  bool logHas(const std::string& part) const { return out.find(part) != std::string::npos; }
  std::vector<standin::RequestRecord> requestsOf(const std::string& service) const;
};

class EndToEnd : public ::testing::Test {
 protected:
  EndToEnd();
  ~EndToEnd() override;

  // The scenario file `name` from the scenarios folder, to change before starting.
  static nlohmann::json scenario(const std::string& name);
  // (Re)starts the stand-ins on the test ports with this scenario; media made once.
  void startStandIn(const nlohmann::json& scenario);
  void stopStandIn();

  // Runs the program under test to its end, standard input at its end; with `wrapper`
  // (a program and its first arguments), that program is started with the program under
  // test as its last argument; `args` follow the program under test.
  ProgramRun runProgram(const std::vector<std::string>& wrapper = {},
                        const std::vector<std::string>& args = {});

  std::string library() const;
  // Every file under the library but the lists for DJ software: path relative to it
  // ('/'-separated) -> size.
  std::map<std::string, long long> libraryFiles() const;
  // The lists for DJ software (every "*.m3u8" and the root's "rekordbox.xml", also under
  // the name beside a file of the DJ's own), by path
  // relative to the library -> content.
  std::map<std::string, std::string> crateFiles() const;
  static bool isCrateFile(const std::string& relative);

  // Blocks until a stand-in record satisfies `match` (or `seconds` pass); true when seen.
  // wakeWaiters() makes the wait look again, for a `match` that also watches other events.
  bool waitForRecord(const std::function<bool(const standin::RequestRecord&)>& match,
                     int seconds);
  void wakeWaiters();

  testing::TempDir root_;
  std::string home_;
  std::string state_;
  std::string bin_;  // first on the program's PATH
  // The program's working folder, as the folder it was started from (on Windows after a
  // double click: its own folder, often Downloads). Tests plant files there.
  std::string launch_;
  std::unique_ptr<standin::StandIn> standIn_;
  std::string mediaBaseUrl_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<standin::RequestRecord> seen_;
  std::size_t runStart_ = 0;

  std::vector<std::unique_ptr<testing::ScopedEnv>> env_;
  void setEnv(const std::string& name, const std::string& value);
};

// Directory of the running test program.
std::string testProgramDir();
// The stand-in programs built with the tests.
std::string standinProgram();
std::string stubYtDlpProgram();
std::string stubFfmpegProgram();
std::string programUnderTest();

}  // namespace tunevane::e2e
