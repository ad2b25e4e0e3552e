// The Windows recycle bin as Wine gives it: the shell moves entries into the freedesktop
// trash of the Linux home, and deletes them for good where it cannot. Wine decides once a
// process whether it has a trash, so each case runs in a child of its own, with its own
// trash folder.
#include "platform/recycle_bin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "platform/process.h"
#include "platform/windows_support.h"
#include "process_child.h"
#include "core/percent_encoding.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

fs::path pathOf(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string utf8Of(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The Linux path behind a Windows one, as Wine's own trash records it.
std::string unixPathOf(const std::string& path) {
  using Convert = char*(CDECL*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(win32::widen(path).c_str());
  if (unix == nullptr) return {};
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

// The Path= line of a .trashinfo, decoded.
std::string recordedPath(const std::string& info) {
  const std::string text = readFile(info);
  const size_t start = text.find("\nPath=");
  if (!text.starts_with("[Trash Info]") || start == std::string::npos) return "<no record>";
  const size_t end = text.find('\n', start + 1);
  return percentDecode(text.substr(start + 6, end - start - 6));
}

std::map<std::string, std::string> picture(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(pathOf(root))) {
    files[utf8Of(fs::relative(item.path(), pathOf(root)))] =
        item.is_directory() ? "<dir>" : readFile(utf8Of(item.path()));
  }
  return files;
}

class WineRecycleBinTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string lib_ = dir_.path() + "\\lib";
  const std::string data_ = dir_.path() + "\\data";
  const std::string trash_ = data_ + "\\Trash";

  void SetUp() override {
    if (!testing::runningUnderWine()) GTEST_SKIP() << "the cases are made with Wine's trash";
    fs::create_directories(pathOf(lib_));
    fs::create_directories(pathOf(data_));
  }

  // Runs the move in a child of its own, whose Wine finds its trash in our data folder.
  std::string recycleInChild(const std::string& path) {
    ScopedEnv child(testing::kChildVariable, "1");
    ScopedEnv dataHome("XDG_DATA_HOME", unixPathOf(data_));
    ProcessSpec spec = testing::childSpec({"recycle", path});
    spec.stdoutMode = StreamMode::capture;
    const ProcessResult result = systemProcessRunner().run(spec);
    if (!result.status) return "child failed: " + result.status.error().message();
    return result.out;
  }
};

TEST_F(WineRecycleBinTest, FileAndFolderLandInTheBinAndComeBackWhole) {
  const std::string song = lib_ + "\\Caf\xC3\xA9 %20 Mix.mp3";
  const std::string folder = lib_ + "\\Old Set";
  writeFile(song, std::string("ID3\0\x01\xFFsong", 10));
  fs::create_directories(pathOf(folder + "\\Deep"));
  writeFile(folder + "\\a.mp3", "aaa");
  writeFile(folder + "\\Deep\\b.wav", "RIFFbbbb");
  const auto before = picture(lib_);

  ASSERT_EQ(recycleInChild(song), "ok");
  ASSERT_EQ(recycleInChild(folder), "ok");

  EXPECT_TRUE(fs::is_empty(pathOf(lib_)));
  for (const std::string& original : {song, folder}) {
    const std::string name = utf8Of(pathOf(original).filename());
    EXPECT_EQ(recordedPath(trash_ + "\\info\\" + name + ".trashinfo"), unixPathOf(original));
    fs::rename(pathOf(trash_ + "\\files\\" + name), pathOf(original));  // as a restore does
  }
  EXPECT_EQ(picture(lib_), before);
}

TEST_F(WineRecycleBinTest, AHomeWithoutATrashIsRefusedBeforeTheShellIsAsked) {
  writeFile(trash_, "a file where the trash folder would be");
  writeFile(lib_ + "\\Song.mp3", "keep me");

  const std::string out = recycleInChild(lib_ + "\\Song.mp3");
  EXPECT_TRUE(out.starts_with("refused:")) << out;
  EXPECT_NE(out.find("cannot be read"), std::string::npos) << out;
  EXPECT_EQ(readFile(lib_ + "\\Song.mp3"), "keep me");
}

// A folder on another Linux file system than the trash: Wine cannot move it there, and
// without the nuke warning the shell would delete it for good and report success.
TEST_F(WineRecycleBinTest, AFolderTheBinCannotTakeIsRefusedNotDestroyed) {
  const std::string shm = "Z:\\dev\\shm";
  if (!fs::is_directory(pathOf(shm))) GTEST_SKIP() << "no /dev/shm: no second file system";
  const std::string folder = shm + "\\tunevane-test-" + std::to_string(GetCurrentProcessId());
  fs::create_directories(pathOf(folder));
  writeFile(folder + "\\a.mp3", "keep me");

  const std::string out = recycleInChild(folder);
  const std::string kept = readFile(folder + "\\a.mp3");
  fs::remove_all(pathOf(folder));

  EXPECT_TRUE(out.starts_with("refused:")) << out;
  EXPECT_NE(out.find("for good"), std::string::npos) << out;
  EXPECT_EQ(kept, "keep me");
}

}  // namespace
}  // namespace tunevane::platform
