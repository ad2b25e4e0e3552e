// Windows rules of the file-system and error layer that Wine can show.
#include "platform/windows_support.h"

#include <gtest/gtest.h>

#include <string>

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
HANDLE heldByScanner = INVALID_HANDLE_VALUE;

TEST(WindowsRemoveTree, AFolderHeldForAMomentByAnOpenFileIsRemoved) {
  TempDir tmp;
  const std::string dir = joinPath({tmp.path(), "playlist"});
  const std::string held = joinPath({dir, "held.mp3"});
  ASSERT_TRUE(createDirectories(dir));
  writeFile(held, "audio");
  heldByScanner = CreateFileW(win32::widen(held).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(heldByScanner, INVALID_HANDLE_VALUE);
  // The scanner lets go as soon as the removal has found the folder still busy.
  win32::setRetryObserver([] {
    if (heldByScanner != INVALID_HANDLE_VALUE) CloseHandle(heldByScanner);
    heldByScanner = INVALID_HANDLE_VALUE;
  });
  // Where deleting takes the name away at once, the folder is never busy at all.
  Status removed = removeTree(dir);
  win32::setRetryObserver(nullptr);
  if (heldByScanner != INVALID_HANDLE_VALUE) CloseHandle(heldByScanner);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_TRUE(statPath(dir).error().is(ErrorKind::missing));
}

TEST(WindowsReplaceFile, AFileHeldForAMomentByAScannerIsMoved) {
  TempDir tmp;
  const std::string staged = joinPath({tmp.path(), "t.mp3"});
  const std::string path = joinPath({tmp.path(), "Song.mp3"});
  writeFile(staged, "audio");
  // A scanner that opens the new file without letting others delete or rename it.
  heldByScanner = CreateFileW(win32::widen(staged).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  ASSERT_NE(heldByScanner, INVALID_HANDLE_VALUE);
  static int retries = 0;
  retries = 0;
  win32::setRetryObserver([] {
    ++retries;
    if (heldByScanner != INVALID_HANDLE_VALUE) CloseHandle(heldByScanner);
    heldByScanner = INVALID_HANDLE_VALUE;
  });
  Status moved = replaceFile(staged, path);
  win32::setRetryObserver(nullptr);
  if (heldByScanner != INVALID_HANDLE_VALUE) CloseHandle(heldByScanner);
  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_GE(retries, 1);  // the hold did stop the first move
  EXPECT_EQ(statPath(path), EntryKind::file);
  EXPECT_TRUE(statPath(staged).error().is(ErrorKind::missing));
}

}  // namespace
}  // namespace tunevane::platform
