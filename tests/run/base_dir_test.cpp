#include "run/base_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using testing::TempDir;
using testing::writeFile;

bool isDirectory(const std::string& path) {
  auto kind = platform::statPath(path);
  return kind && *kind == platform::EntryKind::directory;
}

TEST(PlaylistsBaseDir, FirstExistingHomeCandidateWins) {
  struct Case {
    std::vector<const char*> present;  // folders below home made before the choice
    const char* chosen;
  };
  const Case cases[] = {
      {{}, "Desktop/playlists"},  // made anew
      {{"Music/playlists"}, "Music/playlists"},
      {{"Documents/playlists"}, "Documents/playlists"},
      {{"Documents/playlists", "Music/playlists"}, "Music/playlists"},
      {{"Music/playlists", "Desktop/playlists"}, "Desktop/playlists"},
      {{"Desktop", "Music/playlists"}, "Music/playlists"},
  };
  for (const Case& c : cases) {
    TempDir home;
    for (const char* dir : c.present) ASSERT_TRUE(platform::createDirectories(joinPath({home.path(), dir})));
    const std::string chosen =
        choosePlaylistsBaseDir(joinPath({home.path(), "no-app"}), home.path(), "/unused/exe");
    EXPECT_EQ(chosen, joinPath({home.path(), c.chosen})) << c.chosen;
    EXPECT_TRUE(isDirectory(chosen)) << c.chosen;
  }
}

TEST(PlaylistsBaseDir, AppFolderWinsOverEverything) {
  TempDir tmp;
  const std::string app = joinPath({tmp.path(), "app", "playlists"});
  ASSERT_TRUE(platform::createDirectories(app));
  ASSERT_TRUE(platform::createDirectories(joinPath({tmp.path(), "home", "Music", "playlists"})));
  EXPECT_EQ(choosePlaylistsBaseDir(app, joinPath({tmp.path(), "home"}), std::nullopt), app);
  EXPECT_FALSE(platform::statPath(joinPath({tmp.path(), "home", "Desktop"})).has_value());
}

TEST(PlaylistsBaseDir, AnyEntryAtACandidateCountsAsExisting) {
  TempDir home;
  ASSERT_TRUE(platform::createDirectories(joinPath({home.path(), "Music"})));
  writeFile(joinPath({home.path(), "Music", "playlists"}), "a file, not a folder");
  EXPECT_EQ(choosePlaylistsBaseDir(joinPath({home.path(), "no-app"}), home.path(), std::nullopt),
            joinPath({home.path(), "Music", "playlists"}));
}

TEST(PlaylistsBaseDir, WithoutHomeTheExecutablesFolderIsUsed) {
  TempDir tmp;
  const std::string exe = joinPath({tmp.path(), "bin", "tunevane.exe"});
  const std::string chosen = choosePlaylistsBaseDir(joinPath({tmp.path(), "no-app"}), std::nullopt, exe);
  EXPECT_EQ(chosen, joinPath({tmp.path(), "bin", "playlists"}));
  EXPECT_TRUE(isDirectory(chosen));
}

TEST(PlaylistsBaseDir, WithoutHomeOrExecutableTheCurrentFolderIsUsed) {
  TempDir tmp;
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(std::filesystem::path(std::u8string(tmp.path().begin(), tmp.path().end())));
  const std::string chosen = choosePlaylistsBaseDir(joinPath({tmp.path(), "no-app"}), std::nullopt, std::nullopt);
  const bool made = isDirectory(joinPath({tmp.path(), "playlists"}));
  std::filesystem::current_path(previous);
  EXPECT_EQ(chosen, "playlists");
  EXPECT_TRUE(made);
}

TEST(PlaylistsBaseDir, AFolderThatCannotBeMadeIsReturnedAllTheSame) {
  TempDir home;
  writeFile(joinPath({home.path(), "Desktop"}), "a file where the folder would go");
  EXPECT_EQ(choosePlaylistsBaseDir(joinPath({home.path(), "no-app"}), home.path(), std::nullopt),
            joinPath({home.path(), "Desktop", "playlists"}));
}

}  // namespace
}  // namespace tunevane
