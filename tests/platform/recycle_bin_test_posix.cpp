#include "platform/recycle_bin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "core/percent_encoding.h"
#include "platform/freedesktop_trash.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::ScopedEnv;
using testing::TempDir;
using testing::writeFile;

// ---- The decisions, case by case ----

TEST(FreedesktopTrash, EachEntryGoesToTheTrashOfItsOwnFileSystem) {
  using trash::SharedTrash;
  struct Case {
    const char* entry;
    bool onHomeDevice;
    const char* mountTop;
    SharedTrash shared;
    const char* folder;
    const char* infoPath;
  };
  const Case cases[] = {
      // The home trash records the absolute path, whatever a mount top would say.
      {"/home/dj/Music/a.mp3", true, "/", SharedTrash::usable, "/home/dj/.local/share/Trash",
       "/home/dj/Music/a.mp3"},
      // Another mount: its shared .Trash only when it is a real sticky folder, else the
      // user's own .Trash-<uid>; the path relative to the mount's top.
      {"/media/usb/Sets/a.mp3", false, "/media/usb", SharedTrash::usable, "/media/usb/.Trash/1000",
       "Sets/a.mp3"},
      {"/media/usb/Sets/a.mp3", false, "/media/usb", SharedTrash::missing,
       "/media/usb/.Trash-1000", "Sets/a.mp3"},
      {"/media/usb/Sets/a.mp3", false, "/media/usb", SharedTrash::link, "/media/usb/.Trash-1000",
       "Sets/a.mp3"},
      {"/media/usb/Sets/a.mp3", false, "/media/usb", SharedTrash::notSticky,
       "/media/usb/.Trash-1000", "Sets/a.mp3"},
      // The root file system when the home is on another one.
      {"/srv/music/Old Set", false, "/", SharedTrash::missing, "/.Trash-1000", "srv/music/Old Set"},
  };
  for (const Case& c : cases) {
    const trash::Facts facts{"/home/dj/.local/share/Trash", c.onHomeDevice, c.mountTop, c.shared,
                             1000};
    const trash::Choice choice = trash::chooseTrash(c.entry, facts);
    EXPECT_EQ(choice.folder, c.folder) << c.entry << " under " << c.mountTop;
    EXPECT_EQ(choice.infoPath, c.infoPath) << c.entry << " under " << c.mountTop;
  }
  // No home trash known (no HOME): never the home trash.
  const trash::Choice noHome =
      trash::chooseTrash("/data/a.mp3", {"", true, "/data", SharedTrash::missing, 0});
  EXPECT_EQ(noHome.folder, "/data/.Trash-0");
}

TEST(FreedesktopTrash, NamesKeepTheirExtensionAndFitTheFileSystem) {
  EXPECT_EQ(trash::nameInTrash("Song.mp3", 1), "Song.mp3");
  EXPECT_EQ(trash::nameInTrash("Song.mp3", 2), "Song.2.mp3");
  EXPECT_EQ(trash::nameInTrash("Old Set", 3), "Old Set.3");
  EXPECT_EQ(trash::nameInTrash(".hidden", 2), ".hidden.2");
  // Long names are cut in the stem, before a whole character, so that the record's name
  // (".trashinfo" added) still fits 255 bytes.
  const std::string e = "\xC3\xA9";  // é, two bytes
  std::string stem;
  for (int i = 0; i < 150; ++i) stem += e;
  const std::string cut = trash::nameInTrash(stem + ".mp3", 12);
  EXPECT_LE(cut.size() + 10, 255u);
  EXPECT_TRUE(cut.ends_with(".12.mp3")) << cut;
  const std::string cutStem = cut.substr(0, cut.size() - 7);
  EXPECT_EQ(cutStem.size() % 2, 0u) << "a character was split: " << cutStem.size();
  EXPECT_EQ(cutStem, stem.substr(0, cutStem.size()));
  EXPECT_GE(cutStem.size(), 230u);
}

TEST(FreedesktopTrash, RecordEscapesEveryByteAUrlWould) {
  std::tm when{};
  when.tm_year = 2026 - 1900;
  when.tm_mon = 11;
  when.tm_mday = 3;
  when.tm_hour = 7;
  when.tm_min = 5;
  when.tm_sec = 9;
  EXPECT_EQ(trash::infoText("/music/Caf\xC3\xA9 %20 Mix\n[1]+#.mp3", when),
            "[Trash Info]\nPath=/music/Caf%C3%A9%20%2520%20Mix%0A%5B1%5D%2B%23.mp3\n"
            "DeletionDate=2026-12-03T07:05:09\n");
  EXPECT_EQ(trash::encodePath("a-b_c.d~e/F9"), "a-b_c.d~e/F9");
}

// ---- The real trash, in a data folder of the test's own ----

std::string localNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return text;
}

struct Record {
  std::string path;  // decoded
  std::string date;
};

// Reads a .trashinfo strictly: the header first, then exactly Path and DeletionDate.
Record readRecord(const std::string& file) {
  const std::string text = readFile(file);
  const std::string head = "[Trash Info]\nPath=";
  const std::string dateKey = "\nDeletionDate=";
  const size_t pathEnd = text.find('\n', head.size());
  if (!text.starts_with(head) || pathEnd == std::string::npos ||
      text.compare(pathEnd, dateKey.size(), dateKey) != 0 || !text.ends_with('\n')) {
    ADD_FAILURE() << file << " is no record: " << text;
    return {"<no record>", ""};
  }
  const size_t dateStart = pathEnd + dateKey.size();
  return {percentDecode(text.substr(head.size(), pathEnd - head.size())),
          text.substr(dateStart, text.size() - 1 - dateStart)};
}

// Every file below `root` with its bytes, by path relative to it.
std::map<std::string, std::string> picture(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(item.path(), root).string();
    files[relative] = item.is_directory() ? "<dir>" : readFile(item.path().string());
  }
  return files;
}

int modeOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return -1;
  return info.st_mode & 07777;
}

class RecycleBinTest : public ::testing::Test {
 protected:
  TempDir dir_;
  const std::string lib_ = dir_.path() + "/lib";
  const std::string data_ = dir_.path() + "/data";  // no such folder yet
  const std::string trash_ = data_ + "/Trash";
  ScopedEnv dataHome_{"XDG_DATA_HOME", data_};

  void SetUp() override { fs::create_directories(lib_); }

  // Puts an entry back as a file manager does: by its record's path.
  void restore(const std::string& name) {
    const Record record = readRecord(trash_ + "/info/" + name + ".trashinfo");
    fs::rename(trash_ + "/files/" + name, record.path);
    fs::remove(trash_ + "/info/" + name + ".trashinfo");
  }
};

TEST_F(RecycleBinTest, FileAndFolderGoToTheHomeTrashAndComeBackWhole) {
  const std::string song = lib_ + "/Caf\xC3\xA9 %20 Mix.mp3";
  const std::string folder = lib_ + "/Old Set";
  writeFile(song, std::string("ID3\0\x01\xFFsong", 10));
  fs::create_directories(folder + "/Deep");
  writeFile(folder + "/a.mp3", "aaa");
  writeFile(folder + "/Deep/b.wav", "RIFFbbbb");
  const auto before = picture(lib_);

  const std::string start = localNow();
  ASSERT_TRUE(moveToRecycleBin(song)) << "file";
  Status folderMoved = moveToRecycleBin(folder + "/");
  ASSERT_TRUE(folderMoved) << folderMoved.error().message();
  const std::string end = localNow();

  EXPECT_TRUE(fs::is_empty(lib_));
  EXPECT_EQ(modeOf(trash_), 0700);
  EXPECT_EQ(modeOf(trash_ + "/files"), 0700);
  EXPECT_EQ(modeOf(trash_ + "/info"), 0700);
  EXPECT_EQ(readFile(trash_ + "/files/Caf\xC3\xA9 %20 Mix.mp3"), std::string("ID3\0\x01\xFFsong", 10));
  EXPECT_EQ(readFile(trash_ + "/files/Old Set/Deep/b.wav"), "RIFFbbbb");
  for (const auto& [name, original] : {std::pair{std::string("Caf\xC3\xA9 %20 Mix.mp3"), song},
                                       std::pair{std::string("Old Set"), folder}}) {
    const Record record = readRecord(trash_ + "/info/" + name + ".trashinfo");
    EXPECT_EQ(record.path, original);
    EXPECT_EQ(record.date.size(), 19u) << record.date;
    EXPECT_GE(record.date, start);  // the same fixed-width form orders as the times do
    EXPECT_LE(record.date, end);
  }

  restore("Caf\xC3\xA9 %20 Mix.mp3");
  restore("Old Set");
  EXPECT_EQ(picture(lib_), before);
  EXPECT_TRUE(fs::is_empty(trash_ + "/files"));
}

TEST_F(RecycleBinTest, ANameTakenInTheTrashGivesTheNextFreeOne) {
  fs::create_directories(trash_ + "/files");
  writeFile(trash_ + "/files/Song.mp3", "stray, without a record");
  fs::create_directories(lib_ + "/A");
  fs::create_directories(lib_ + "/B");
  writeFile(lib_ + "/A/Song.mp3", "first");
  writeFile(lib_ + "/B/Song.mp3", "second");

  ASSERT_TRUE(moveToRecycleBin(lib_ + "/A/Song.mp3"));
  ASSERT_TRUE(moveToRecycleBin(lib_ + "/B/Song.mp3"));

  EXPECT_EQ(readFile(trash_ + "/files/Song.mp3"), "stray, without a record");
  EXPECT_EQ(readFile(trash_ + "/files/Song.2.mp3"), "first");
  EXPECT_EQ(readFile(trash_ + "/files/Song.3.mp3"), "second");
  EXPECT_FALSE(fs::exists(trash_ + "/info/Song.mp3.trashinfo"));
  EXPECT_EQ(readRecord(trash_ + "/info/Song.2.mp3.trashinfo").path, lib_ + "/A/Song.mp3");
  EXPECT_EQ(readRecord(trash_ + "/info/Song.3.mp3.trashinfo").path, lib_ + "/B/Song.mp3");
}

TEST_F(RecycleBinTest, WithoutAUsableTrashTheEntryStays) {
  fs::create_directories(data_);
  writeFile(trash_, "a file where the trash folder would be");
  writeFile(lib_ + "/Song.mp3", "keep me");

  Status moved = moveToRecycleBin(lib_ + "/Song.mp3");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(moved.error().is(RecycleBinRefusal::noRecycleBin)) << moved.error().message();
  EXPECT_EQ(readFile(lib_ + "/Song.mp3"), "keep me");
  EXPECT_EQ(readFile(trash_), "a file where the trash folder would be");
}

TEST_F(RecycleBinTest, AMoveThatFailsLeavesNoRecordBehind) {
  // The trash inside the folder to trash: no folder can move into itself.
  ScopedEnv inside("XDG_DATA_HOME", lib_ + "/data");
  writeFile(lib_ + "/Song.mp3", "keep me");

  Status moved = moveToRecycleBin(lib_);
  ASSERT_FALSE(moved);
  EXPECT_THAT(moved.error().message(), ::testing::HasSubstr("(errno "));
  EXPECT_EQ(readFile(lib_ + "/Song.mp3"), "keep me");
  EXPECT_TRUE(fs::is_empty(lib_ + "/data/Trash/info"));
}

TEST_F(RecycleBinTest, OnlyAnExistingEntryByItsAbsolutePath) {
  Status missing = moveToRecycleBin(lib_ + "/gone.mp3");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().is(ErrorKind::missing)) << missing.error().message();
  writeFile(lib_ + "/Song.mp3", "keep me");
  const fs::path cwd = fs::current_path();
  fs::current_path(dir_.path());
  const bool relativeMoved = moveToRecycleBin("lib/Song.mp3").has_value();
  fs::current_path(cwd);
  EXPECT_FALSE(relativeMoved) << "a relative path would be recorded as no file manager finds it";
  EXPECT_FALSE(moveToRecycleBin(lib_ + "/.."));
  EXPECT_EQ(readFile(lib_ + "/Song.mp3"), "keep me");
  EXPECT_FALSE(fs::exists(trash_));
}

// A real second file system where the machine has one: /dev/shm, a tmpfs on Linux.
TEST_F(RecycleBinTest, AnEntryOnAnotherMountGoesToThatMountsOwnTrash) {
  struct stat shm, here;
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir_.path().c_str(), &here) != 0 ||
      shm.st_dev == here.st_dev || ::access("/dev/shm", W_OK) != 0) {
    GTEST_SKIP() << "no writable /dev/shm on a file system of its own";
  }
  struct stat top;
  if (::stat("/dev", &top) == 0 && top.st_dev == shm.st_dev) GTEST_SKIP() << "/dev/shm is no mount top";
  const std::string mountTrash = "/dev/shm/.Trash-" + std::to_string(::geteuid());
  const bool hadTrash = fs::exists(mountTrash);
  const std::string name = "tunevane-test-" + std::to_string(::getpid()) + ".mp3";
  const std::string entry = "/dev/shm/" + name;
  writeFile(entry, "on tmpfs");

  Status moved = moveToRecycleBin(entry);
  const std::string inTrash = readFile(mountTrash + "/files/" + name);
  const Record record = readRecord(mountTrash + "/info/" + name + ".trashinfo");
  const bool homeUsed = fs::exists(trash_);
  // Leave /dev/shm as it was: our own entries go, and the trash we made only when empty
  // (another test program may be using it at the same time).
  fs::remove(entry);
  fs::remove(mountTrash + "/files/" + name);
  fs::remove(mountTrash + "/info/" + name + ".trashinfo");
  if (!hadTrash) {
    for (const std::string folder : {"/files", "/info", ""}) ::rmdir((mountTrash + folder).c_str());
  }

  ASSERT_TRUE(moved) << moved.error().message();
  EXPECT_EQ(inTrash, "on tmpfs");
  EXPECT_EQ(record.path, name) << "relative to the mount's top";
  EXPECT_FALSE(homeUsed) << "never copied into the home trash";
}

}  // namespace
}  // namespace tunevane::platform
