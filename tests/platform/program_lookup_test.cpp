#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/process.h"
#include "platform/program_lookup.h"
#include "process_child.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

bool onWindows() { return nativePathStyle() == PathStyle::windows; }

fs::path native(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string makeDir(const std::string& parent, const std::string& name) {
  const std::string dir = joinPath({parent, name});
  fs::create_directories(native(dir));
  return dir;
}

void makeFile(const std::string& path, bool executable = true) {
  testing::writeFile(path, "not really a program\n");
  fs::permissions(native(path), executable ? fs::perms(0755) : fs::perms(0644));
}

// The name of a program file as this platform spells it.
std::string programFile(const std::string& name) { return onWindows() ? name + ".exe" : name; }

std::string pathList(const std::vector<std::string>& entries) {
  std::string list;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) list += onWindows() ? ';' : ':';
    list += entries[i];
  }
  return list;
}

class ScopedWorkingDir {
 public:
  explicit ScopedWorkingDir(const std::string& dir) : old_(fs::current_path()) {
    fs::current_path(native(dir));
  }
  ~ScopedWorkingDir() { fs::current_path(old_); }

 private:
  fs::path old_;
};

const std::string kRelative =
    "exec: \"tool\": cannot run executable found relative to current directory";

class ProgramLookupTest : public ::testing::Test {
 protected:
  TempDir root_;
  std::string first_ = makeDir(root_.path(), "first");
  std::string second_ = makeDir(root_.path(), "second");
  std::string third_ = makeDir(root_.path(), "third");
};

TEST_F(ProgramLookupTest, FirstMatchInPathOrderAndEmptyEntriesSkipped) {
  makeFile(joinPath({second_, programFile("tool")}));
  makeFile(joinPath({third_, programFile("tool")}));
  ScopedEnv path("PATH", pathList({"", first_, "", second_, third_, ""}));
  Result<std::string> found = findProgram("tool");
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_EQ(*found, joinPath({second_, programFile("tool")}));
}

TEST_F(ProgramLookupTest, MissingProgramIsNamedInTheError) {
  ScopedEnv path("PATH", pathList({first_, second_}));
  Result<std::string> found = findProgram("tool");
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), "exec: \"tool\": executable file not found in PATH");
  EXPECT_TRUE(found.error().is(ErrorKind::missing));
}

TEST_F(ProgramLookupTest, NameWithASeparatorIsUsedAsGiven) {
  const std::string given = joinPath({first_, "nothing-here"});
  ScopedEnv path("PATH", "");
  Result<std::string> found = findProgram(given);
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, given);
}

TEST_F(ProgramLookupTest, MatchThroughARelativeEntryFails) {
  makeDir(root_.path(), "rel");
  makeFile(joinPath({root_.path(), "rel", programFile("tool")}));
  makeFile(joinPath({second_, programFile("tool")}));
  ScopedWorkingDir cwd(root_.path());
  {
    ScopedEnv path("PATH", pathList({"rel", second_}));
    Result<std::string> found = findProgram("tool");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().message(), kRelative);
  }
  // A relative entry without a match is simply passed over.
  ScopedEnv path("PATH", pathList({"first", second_}));
  EXPECT_EQ(findProgram("tool").value_or("?"), joinPath({second_, programFile("tool")}));
}

TEST_F(ProgramLookupTest, PosixTakesExecutableRegularFilesOnly) {
  if (onWindows()) GTEST_SKIP() << "Windows goes by file extension";
  makeFile(joinPath({first_, "tool"}), /*executable=*/false);
  makeDir(second_, "tool");
  makeFile(joinPath({third_, "tool"}));
  ScopedEnv path("PATH", pathList({first_, second_, third_}));
  EXPECT_EQ(findProgram("tool").value_or("?"), joinPath({third_, "tool"}));
}

TEST_F(ProgramLookupTest, PosixEmptyEntryIsNotTheWorkingDirectory) {
  if (onWindows()) GTEST_SKIP() << "Windows has its own working-directory rule";
  makeFile(joinPath({first_, "tool"}));
  ScopedWorkingDir cwd(first_);
  ScopedEnv path("PATH", pathList({"", second_}));
  EXPECT_FALSE(findProgram("tool"));
}

TEST_F(ProgramLookupTest, WindowsTriesThePathextExtensions) {
  if (!onWindows()) GTEST_SKIP() << "PATHEXT is a Windows rule";
  struct Case {
    std::vector<std::string> files;
    std::string pathext;  // "" behaves as unset
    std::string name;
    std::string expected;  // "" when nothing may be found
  };
  const Case cases[] = {
      {{"tool.exe", "tool.bat"}, "", "tool", "tool.exe"},
      {{"tool.com", "tool.exe"}, "", "tool", "tool.com"},
      {{"tool.exe"}, "exe", "tool", "tool.exe"},  // a missing dot is supplied
      // Only .exe and .com are programs: scripts of any kind are passed over.
      {{"tool.bat", "tool.cmd", "tool.exe"}, ".BAT;.CMD;.EXE", "tool", "tool.exe"},
      {{"tool.com", "tool.bat", "tool.exe"}, ".BAT;.EXE", "tool", "tool.exe"},
      {{"tool.com"}, ".BAT;.CMD", "tool", "tool.com"},  // PATHEXT without either: both
      {{"tool.cmd"}, "", "tool", ""},
      {{"tool.py", "tool.js"}, ".PY;.JS", "tool", ""},
      {{"tool.bat", "tool.bat.exe"}, "", "tool.bat", "tool.bat.exe"},
      {{"tool.bat"}, "", "tool.bat", ""},
      {{"tool.txt"}, "", "tool.txt", ""},
      {{"tool"}, "", "tool", ""},
      {{"tool.exe/", "tool.bat"}, "", "tool", ""},  // a folder is no program
  };
  int index = 0;
  for (const Case& c : cases) {
    const std::string dir = makeDir(root_.path(), "case" + std::to_string(index++));
    for (const std::string& file : c.files) {
      if (file.ends_with('/')) {
        makeDir(dir, file.substr(0, file.size() - 1));
      } else {
        makeFile(joinPath({dir, file}));
      }
    }
    ScopedEnv pathext("PATHEXT", c.pathext);
    ScopedEnv path("PATH", dir);
    Result<std::string> found = findProgram(c.name);
    if (c.expected.empty()) {
      EXPECT_FALSE(found) << c.name << " in case " << index - 1 << ": " << found.value_or("");
    } else {
      EXPECT_EQ(found.value_or(found ? "" : found.error().message()), joinPath({dir, c.expected}))
          << "case " << index - 1;
    }
  }
}

// A script early on PATH must not hide the real program further on.
TEST_F(ProgramLookupTest, WindowsKeepsSearchingPastScripts) {
  if (!onWindows()) GTEST_SKIP() << "a Windows rule";
  for (const char* script : {"tool.bat", "tool.cmd", "tool.py"}) makeFile(joinPath({first_, script}));
  makeFile(joinPath({second_, "tool.exe"}));
  ScopedEnv pathext("PATHEXT", ".PY;.BAT;.CMD;.COM;.EXE");
  ScopedEnv path("PATH", pathList({first_, second_}));
  EXPECT_EQ(findProgram("tool").value_or("?"), joinPath({second_, "tool.exe"}));
}

TEST_F(ProgramLookupTest, WindowsProgramPathsWithoutExtensionTakeExe) {
  if (!onWindows()) GTEST_SKIP() << "a Windows rule";
  makeFile(joinPath({first_, "yt-dlp.exe"}));
  makeFile(joinPath({first_, "run.bat"}));
  makeFile(joinPath({first_, "run"}));
  const std::string base = joinPath({first_, "yt-dlp"});
  EXPECT_EQ(findProgram(base).value_or("?"), base + ".exe");
  EXPECT_EQ(findProgram(base + ".exe").value_or("?"), base + ".exe");
  for (const std::string& refused : {joinPath({first_, "run.bat"}), joinPath({first_, "run"})}) {
    Result<std::string> found = findProgram(refused);
    ASSERT_FALSE(found) << *found;
    EXPECT_EQ(found.error().message(),
              "exec: \"" + refused + "\": not a program that is started (only .exe and .com are)");
  }
  // Starting a script by its path never reaches cmd.exe.
  ProcessSpec spec;
  spec.program = joinPath({first_, "run.bat"});
  ProcessResult result = systemProcessRunner().run(spec);
  ASSERT_FALSE(result.status);
  EXPECT_NE(result.status.error().message().find("only .exe and .com"), std::string::npos);
}

TEST_F(ProgramLookupTest, WindowsWorkingDirectoryMatchNeedsTheSameFileOnPath) {
  if (!onWindows()) GTEST_SKIP() << "a Windows rule";
  makeFile(joinPath({first_, "tool.exe"}));   // the working directory
  makeFile(joinPath({second_, "tool.exe"}));  // another copy
  const std::string inFirst = joinPath({first_, "tool.exe"});
  ScopedWorkingDir cwd(first_);
  struct Case {
    std::vector<std::string> path;
    std::string expected;  // "" for the relative-match error
  };
  const Case cases[] = {
      {{third_}, ""},
      {{second_}, ""},
      {{second_, first_}, ""},
      {{first_}, inFirst},
      {{third_, first_, second_}, inFirst},
  };
  for (const Case& c : cases) {
    ScopedEnv path("PATH", pathList(c.path));
    Result<std::string> found = findProgram("tool");
    if (c.expected.empty()) {
      ASSERT_FALSE(found) << pathList(c.path) << " gave " << *found;
      EXPECT_EQ(found.error().message(), kRelative);
    } else {
      EXPECT_EQ(found.value_or(found ? "" : found.error().message()), c.expected)
          << pathList(c.path);
    }
  }
}

TEST_F(ProgramLookupTest, WindowsWorkingDirectoryRuleCanBeSwitchedOff) {
  if (!onWindows()) GTEST_SKIP() << "a Windows rule";
  // The switch is an environment variable that cannot be removed again here, so a child
  // sets it in its own environment.
  makeFile(joinPath({first_, "tool.exe"}));
  makeFile(joinPath({second_, "tool.exe"}));
  ScopedEnv child(testing::kChildVariable, "1");
  ScopedEnv path("PATH", second_);
  for (const auto& [mode, expected] :
       {std::pair<std::string, std::string>{"default", "error:" + kRelative},
        {"no-cwd", "ok:" + joinPath({second_, "tool.exe"})}}) {
    ProcessSpec spec = testing::childSpec({"find", "tool", first_, mode});
    spec.stdoutMode = StreamMode::capture;
    ProcessResult result = systemProcessRunner().run(spec);
    ASSERT_TRUE(result.status) << result.status.error().message();
    EXPECT_EQ(result.out, expected) << mode;
  }
}

}  // namespace
}  // namespace tunevane::platform

namespace tunevane::platform {
namespace {

// The PATH rules of Windows, on every platform: quotes group, a stray quote does not.
TEST(WindowsPathList, QuotesGroupAndAStrayQuoteIsLiteral) {
  struct Case {
    const char* value;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"C:\\a;;C:\\b", {"C:\\a", "", "C:\\b"}},
      {"\"C:\\x;y\";C:\\b", {"C:\\x;y", "C:\\b"}},
      {"C:\\\"Tune Tools\"\\bin;C:\\b", {"C:\\Tune Tools\\bin", "C:\\b"}},
      // One quote with no partner: read as it stands, and the later entries stay entries.
      {"C:\\a\";C:\\b;C:\\c", {"C:\\a\"", "C:\\b", "C:\\c"}},
      {"\"C:\\x;y\";C:\\b\";C:\\c", {"C:\\x;y", "C:\\b\"", "C:\\c"}},
      {"", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(splitWindowsPathList(c.value), c.entries);
  }
}

}  // namespace
}  // namespace tunevane::platform
