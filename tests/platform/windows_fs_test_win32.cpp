// Windows rules of the file-system and error layer that Wine can show.
#include "platform/windows_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(WindowsErrors, MissingShareDriveAndFolderCountAsMissingEntries) {
  struct Case {
    DWORD code;
    bool missing;
  };
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, true}, {ERROR_PATH_NOT_FOUND, true},   {ERROR_BAD_NETPATH, true},
      {ERROR_BAD_NET_NAME, true},   {ERROR_NOT_READY, true},        {ERROR_DIRECTORY, true},
      {ERROR_ACCESS_DENIED, false}, {ERROR_INVALID_NAME, false},    {ERROR_SHARING_VIOLATION, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32::lastError("stat x", c.code).is(ErrorKind::missing), c.missing) << c.code;
  }
}

TEST(WindowsErrors, MessagesWrittenForInsertsShowNoPlaceholder) {
  for (DWORD code : {ERROR_BAD_EXE_FORMAT, ERROR_EXE_MACHINE_TYPE_MISMATCH, ERROR_INVALID_ORDINAL}) {
    const std::string message = win32::lastError("fork/exec C:\\t\\tool.exe", code).message();
    EXPECT_EQ(message.find('%'), std::string::npos) << message;
    EXPECT_TRUE(message.starts_with("fork/exec C:\\t\\tool.exe: ")) << message;
  }
  // A file named like a program that is none: the start fails with the system's text.
  TempDir tmp;
  ProcessSpec spec;
  spec.program = joinPath({tmp.path(), "broken.exe"});
  writeFile(spec.program, "not a program");
  ProcessResult result = systemProcessRunner().run(spec);
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message().find('%'), std::string::npos)
      << result.status.error().message();
}

bool setAttributes(const std::string& path, DWORD attributes) {
  return SetFileAttributesW(win32::widen(path).c_str(), attributes) != 0;
}

TEST(WindowsRemoveTree, ReadOnlyFilesAndFoldersGoToo) {
  TempDir tmp;
  const std::string tree = joinPath({tmp.path(), "tree"});
  const std::string inner = joinPath({tree, "locked", "inner"});
  ASSERT_TRUE(createDirectories(inner));
  writeFile(joinPath({tree, "a.mp3"}), "x");
  writeFile(joinPath({inner, "b.mp3"}), "x");
  for (const std::string& path :
       {joinPath({tree, "a.mp3"}), joinPath({inner, "b.mp3"}), joinPath({tree, "locked"}), inner}) {
    ASSERT_TRUE(setAttributes(path, FILE_ATTRIBUTE_READONLY)) << path;
  }
  Status removed = removeTree(tree);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(statPath(tree).error().is(ErrorKind::missing));
}

// A scanner or player that holds a file open (sharing deletion) keeps it in its folder
// after it is deleted, until it lets go: the folder is "not empty" for that moment.
TEST(WindowsRemoveTree, AFolderHeldForAMomentByAnOpenFileIsRemoved) {
  TempDir tmp;
  const std::string dir = joinPath({tmp.path(), "playlist"});
  const std::string held = joinPath({dir, "held.mp3"});
  ASSERT_TRUE(createDirectories(dir));
  writeFile(held, "audio");
  const std::wstring wideHeld = win32::widen(held);
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE holder = CreateFileW(wideHeld.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);

  // The scanner lets go once the file has been deleted, which shows as the file no longer
  // opening (pending deletion, or gone).
  std::thread scanner([&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < limit) {
      HANDLE probe = CreateFileW(wideHeld.c_str(), GENERIC_READ, kShareAll, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
      if (probe == INVALID_HANDLE_VALUE) break;
      CloseHandle(probe);
      std::this_thread::yield();
    }
    CloseHandle(holder);
  });
  Status removed = removeTree(dir);
  scanner.join();
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(statPath(dir).error().is(ErrorKind::missing));
}

}  // namespace
}  // namespace tunevane::platform
