// Where the Windows build takes winhttp.dll from: the system folder, never the program's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/process.h"
#include "process_child.h"
#include "support/child_process.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

using tunevane::testing::CannedResponse;
using tunevane::testing::LoopbackServer;
using tunevane::testing::RecordedRequest;

std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

TEST(HttpWinHttp, ADllPlantedBesideTheProgramIsNotLoaded) {
  LoopbackServer server([](const RecordedRequest&) {
    CannedResponse response;
    response.body = "from the system's WinHTTP";
    return response;
  });
  // A copy of this program in a folder that also holds a "winhttp.dll" that is no DLL at
  // all: loading it would fail every request.
  testing::TempDir dir;
  const std::filesystem::path copy = pathOf(dir.path()) / "http_child.exe";
  std::filesystem::copy_file(pathOf(testing::ownExecutablePath()), copy);
  testing::writeFile(dir.path() + "/winhttp.dll", std::string(4096, 'x'));

  testing::ScopedEnv child(testing::kChildVariable, "1");
  ProcessSpec spec = testing::childSpec({"get", server.baseUrl() + "/"});
  const std::u8string program = copy.u8string();
  spec.program = std::string(program.begin(), program.end());
  spec.stdoutMode = StreamMode::capture;
  const ProcessResult result = systemProcessRunner().run(spec);
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.out, "ok:from the system's WinHTTP");
}

}  // namespace
}  // namespace tunevane::platform
