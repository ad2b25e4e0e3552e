// Reading PATH values from the registry through `reg query`. The fixtures are the raw
// output of Wine's reg.exe (which prints the Windows form, CR LF line ends), captured in a
// fresh prefix after:
//   reg add HKCU\Environment /v Path /t REG_EXPAND_SZ
//       /d "C:\Program Files\Tune Tools\bin;%USERPROFILE%\AppData\Local\Microsoft\WindowsApps"
//   reg add HKCU\Environment /v Empty /t REG_SZ /d ""
// reg_query_machine_path.txt: reg query "HKLM\...\Session Manager\Environment" /v Path
// reg_query_user_path.txt:    reg query HKCU\Environment /v Path
// reg_query_empty_value.txt:  reg query HKCU\Environment /v Empty
// reg_query_environment_key.txt: reg query HKCU\Environment (every value of the key)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_tool_host.h"
#include "support/temp_dir.h"
#include "tools/tool_steps.h"

namespace tunevane {
namespace {

using testing::FakeToolHost;
using testing::kMachineEnvKey;
using testing::kUserEnvKey;
using testing::readFile;
using testing::regQueryOutput;

std::string fixture(const std::string& name) {
  const std::string text = readFile(std::string(TUNEVANE_TOOLS_FIXTURES) + "/" + name);
  EXPECT_FALSE(text.empty()) << name;
  return text;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

constexpr const char* kUserData =
    "C:\\Program Files\\Tune Tools\\bin;%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps";
constexpr const char* kMachineData =
    "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem;"
    "%SystemRoot%\\system32\\WindowsPowershell\\v1.0";

TEST(QueryRegistryValue, ReadsTheDataOfRealRegOutput) {
  const std::string user = fixture("reg_query_user_path.txt");
  const std::string machine = fixture("reg_query_machine_path.txt");
  const std::string empty = fixture("reg_query_empty_value.txt");
  const std::string key = fixture("reg_query_environment_key.txt");
  struct Case {
    const char* what;
    std::string output;
    const char* name;
    std::string data;
  };
  const std::vector<Case> cases = {
      {"single spaces in the data come back whole", user, "Path", kUserData},
      {"the machine's Path", machine, "Path", kMachineData},
      {"the value name is matched without regard to case", machine, "PATH", kMachineData},
      {"name and type only: no data", empty, "Empty", ""},
      {"a line with two fields is passed over and the search goes on", key, "Path", kUserData},
      {"runs of blanks inside the data become one space",
       replaceAll(user, "Tune Tools", "Tune  \t Tools"), "Path",
       "C:\\Program Files\\Tune Tools\\bin;%USERPROFILE%\\AppData\\Local\\Microsoft\\WindowsApps"},
      // Without " REG_" only the name rule can match, and it ignores case.
      {"name rule alone", replaceAll(user, "REG_", "reg_"), "PATH", kUserData},
      {"\" REG_\" is matched with regard to case", replaceAll(user, "REG_", "reg_"), "Other", ""},
      // With " REG_" the line matches whatever value it names.
      {"\" REG_\" alone", user, "Other", kUserData},
      {"nothing that matches", "\r\nHKEY_CURRENT_USER\\Environment\r\n\r\n", "Path", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeToolHost host;
    host.regOutput["HKCU\\Environment|" + std::string(c.name)] = c.output;
    EXPECT_EQ(tools::queryRegistryValue(host, "HKCU", "Environment", c.name), c.data);
    ASSERT_EQ(host.specs().size(), 1u);
    const platform::ProcessSpec spec = host.specs()[0];
    // By its full path, in the system folder: nothing in the launch folder runs as reg.
    EXPECT_EQ(spec.program, "C:\\Windows\\system32\\reg.exe");
    EXPECT_EQ(spec.workingDir, testing::kSystem);
    EXPECT_THAT(spec.args, ::testing::ElementsAre("query", "HKCU\\Environment", "/v", c.name));
    EXPECT_TRUE(spec.mergeOutput);
  }
}

TEST(QueryRegistryValue, AFailingRegGivesNothing) {
  FakeToolHost host;  // no answer scripted: reg exits with status 1
  EXPECT_EQ(tools::queryRegistryValue(host, "HKCU", "Environment", "Path"), "");
}

TEST(RefreshWindowsPathFromRegistry, PutsUserThenMachineEntriesBeforeThePreviousPath) {
  struct Case {
    const char* machine;  // null: reg fails
    const char* user;
    const char* path;
  };
  const Case cases[] = {
      {"C:\\M1;C:\\M2", "C:\\U", "C:\\U;C:\\M1;C:\\M2;C:\\Old"},
      {"", "C:\\U", "C:\\U;C:\\Old"},
      {nullptr, "C:\\U", "C:\\U;C:\\Old"},
      {"C:\\M", nullptr, "C:\\M;C:\\Old"},
      {nullptr, nullptr, "C:\\Old"},
      {"C:\\Old", "C:\\Old", "C:\\Old;C:\\Old;C:\\Old"},  // nothing de-duplicated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeToolHost host;
    host.env["PATH"] = "C:\\Old";
    if (c.machine) host.regOutput[kMachineEnvKey] = regQueryOutput("HKEY_LOCAL_MACHINE\\...", "Path", c.machine);
    if (c.user) host.regOutput[kUserEnvKey] = regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path", c.user);
    tools::refreshWindowsPathFromRegistry(host);
    EXPECT_EQ(host.path(), c.path);
  }
}

// reg writes into a pipe in the console's code page: a profile folder "C:\Users\Jürgen"
// arrives as the byte 0x81 for "ü" (code page 850), which is no UTF-8. The host's reading
// of console text is applied before the data is taken apart.
TEST(QueryRegistryValue, ReadsRegOutputInTheConsolesCodePage) {
  FakeToolHost host;
  host.consoleText = [](std::string_view bytes) {
    return replaceAll(std::string(bytes), "\x81", "ü");
  };
  host.regOutput[kUserEnvKey] =
      regQueryOutput("HKEY_CURRENT_USER\\Environment", "Path", "C:\\Users\\J\x81rgen\\bin");
  EXPECT_EQ(tools::queryRegistryValue(host, "HKCU", "Environment", "Path"),
            "C:\\Users\\Jürgen\\bin");
}

// Windows expands a REG_EXPAND_SZ Path for every new process; read with reg, it comes
// unexpanded, and an entry such as %USERPROFILE%\...\WinGet\Links would find nothing.
TEST(RefreshWindowsPathFromRegistry, ExpandsReferencesInExpandableData) {
  struct Case {
    const char* what;
    const char* type;
    const char* data;
    const char* path;
  };
  const Case cases[] = {
      {"expandable data", "REG_EXPAND_SZ",
       "%USERPROFILE%\\AppData\\Local\\Microsoft\\WinGet\\Links;%SystemRoot%\\system32",
       "C:\\Users\\Jürgen\\AppData\\Local\\Microsoft\\WinGet\\Links;C:\\Windows\\system32;C:\\Old"},
      {"a name is passed to the environment as written", "REG_EXPAND_SZ", "%systemroot%\\x",
       "C:\\Windows\\x;C:\\Old"},
      {"an unset variable stays, and what follows is still expanded", "REG_EXPAND_SZ",
       "%NOPE%\\a;%SystemRoot%", "%NOPE%\\a;C:\\Windows;C:\\Old"},
      {"an empty %% and a lone % stay", "REG_EXPAND_SZ", "C:\\100%%\\a;C:\\50%",
       "C:\\100%%\\a;C:\\50%;C:\\Old"},
      {"a value is not expanded again", "REG_EXPAND_SZ", "%LOOP%", "%SystemRoot%;C:\\Old"},
      {"plain data is taken literally, as Windows does", "REG_SZ", "%SystemRoot%\\x",
       "%SystemRoot%\\x;C:\\Old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeToolHost host;
    host.env["PATH"] = "C:\\Old";
    host.env["USERPROFILE"] = "C:\\Users\\Jürgen";
    host.env["SystemRoot"] = "C:\\Windows";
    host.env["systemroot"] = "C:\\Windows";  // the fake environment tells case apart
    host.env["LOOP"] = "%SystemRoot%";
    host.regOutput[kUserEnvKey] = "\r\nHKEY_CURRENT_USER\\Environment\r\n    Path    " +
                                  std::string(c.type) + "    " + c.data + "\r\n\r\n";
    tools::refreshWindowsPathFromRegistry(host);
    EXPECT_EQ(host.path(), c.path);
  }
}

}  // namespace
}  // namespace tunevane
