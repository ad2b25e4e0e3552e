/*
 * Pins the order in which choosePlaylistsBaseDir looks for the library, using real folders in
 * temporary directories. An existing app folder comes first, then playlists in the home's Desktop,
 * Music and Documents, then the known folders; if none exists, one is made on the home's Desktop.
 * Without a home it goes beside the executable, or else into the current folder. The tests hand in
 * these places through places(), and "no-app" is a path that does not exist, which rules the app
 * folder out.
 */
#include "app/base_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using testing::TempDir;
using testing::writeFile;

// False for a missing path as well as for a file, so it proves that a folder was really made.
bool isDirectory(const std::string& path) {
  auto kind = platform::statPath(path);
  return kind && *kind == platform::EntryKind::directory;
}

// The places a choice is made from: no executable unless given.
LibraryPlaces places(std::optional<std::string> appDir, std::optional<std::string> home,
                     std::optional<std::string> executable = std::nullopt,
                     std::vector<std::string> knownFolders = {}) {
  // LibraryPlaces takes the known folders before the executable, the reverse of the parameters
  // above.
  return LibraryPlaces{std::move(appDir), std::move(home), std::move(knownFolders),
                       std::move(executable)};
}

TEST(PlaylistsBaseDir, FirstExistingHomeCandidateWins) {
  struct Case {
    std::vector<const char*> present;  // folders below home made before the choice
    const char* chosen;
  };
  // The rows with two libraries fix the order between neighbours. In the last row Desktop exists
  // without a playlists folder, which is not enough to win over the library in Music.
  const Case cases[] = {
      {{}, "Desktop/playlists"},  // made anew
      {{"Music/playlists"}, "Music/playlists"},
      {{"Documents/playlists"}, "Documents/playlists"},
      {{"Documents/playlists", "Music/playlists"}, "Music/playlists"},
      {{"Music/playlists", "Desktop/playlists"}, "Desktop/playlists"},
      {{"Desktop", "Music/playlists"}, "Music/playlists"},
  };
  for (const Case& c : cases) {
    // A fresh home for each row; a folder made by one row would otherwise decide the next.
    TempDir home;
    for (const char* dir : c.present) ASSERT_TRUE(platform::createDirectories(joinPath({home.path(), dir})));
    // An executable is given although a home exists, to show that it does not affect the choice.
    const std::string chosen =
        choosePlaylistsBaseDir(places(joinPath({home.path(), "no-app"}), home.path(), "/unused/exe"));
    EXPECT_EQ(chosen, joinPath({home.path(), c.chosen})) << c.chosen;
    EXPECT_TRUE(isDirectory(chosen)) << c.chosen;
  }
}

TEST(PlaylistsBaseDir, AppFolderWinsOverEverything) {
  TempDir tmp;
  const std::string app = joinPath({tmp.path(), "app", "playlists"});
  ASSERT_TRUE(platform::createDirectories(app));
  ASSERT_TRUE(platform::createDirectories(joinPath({tmp.path(), "home", "Music", "playlists"})));
  EXPECT_EQ(choosePlaylistsBaseDir(places(app, joinPath({tmp.path(), "home"}))), app);
  // Finding the app folder must leave the home untouched, so not even Desktop may appear.
  EXPECT_FALSE(platform::statPath(joinPath({tmp.path(), "home", "Desktop"})).has_value());
}

TEST(PlaylistsBaseDir, AnyEntryAtACandidateCountsAsExisting) {
  TempDir home;
  ASSERT_TRUE(platform::createDirectories(joinPath({home.path(), "Music"})));
  // A file stands where the folder would be. It is still chosen, rather than a new library being
  // made on the Desktop.
  writeFile(joinPath({home.path(), "Music", "playlists"}), "a file, not a folder");
  EXPECT_EQ(choosePlaylistsBaseDir(places(joinPath({home.path(), "no-app"}), home.path())),
            joinPath({home.path(), "Music", "playlists"}));
}

TEST(PlaylistsBaseDir, WithoutHomeTheExecutablesFolderIsUsed) {
  TempDir tmp;
  // Neither the file nor its bin folder exists: only the path counts, and the choice has to make
  // bin as well.
  const std::string exe = joinPath({tmp.path(), "bin", "tunevane.exe"});
  const std::string chosen = choosePlaylistsBaseDir(places(joinPath({tmp.path(), "no-app"}), std::nullopt, exe));
  EXPECT_EQ(chosen, joinPath({tmp.path(), "bin", "playlists"}));
  EXPECT_TRUE(isDirectory(chosen));
}

TEST(PlaylistsBaseDir, WithoutHomeOrExecutableTheCurrentFolderIsUsed) {
  TempDir tmp;
  const std::filesystem::path previous = std::filesystem::current_path();
  // The path is built from UTF-8 explicitly, as a plain string would be read in the local code
  // page on Windows.
  std::filesystem::current_path(std::filesystem::path(std::u8string(tmp.path().begin(), tmp.path().end())));
  const std::string chosen = choosePlaylistsBaseDir(places(joinPath({tmp.path(), "no-app"}), std::nullopt));
  // Looked up by its full path while the result is at hand; the checks wait until the old folder
  // is restored. The current folder belongs to the whole process, and Windows does not delete a
  // directory that is in use as one.
  const bool made = isDirectory(joinPath({tmp.path(), "playlists"}));
  std::filesystem::current_path(previous);
  EXPECT_EQ(chosen, "playlists");
  EXPECT_TRUE(made);
}

TEST(PlaylistsBaseDir, AFolderThatCannotBeMadeIsReturnedAllTheSame) {
  TempDir home;
  // With a file named Desktop, no folder can be made below it; the choice still returns the path
  // and reports no failure itself.
  writeFile(joinPath({home.path(), "Desktop"}), "a file where the folder would go");
  EXPECT_EQ(choosePlaylistsBaseDir(places(joinPath({home.path(), "no-app"}), home.path())),
            joinPath({home.path(), "Desktop", "playlists"}));
}

// With folder backup the Desktop, Music and Documents the user sees are not in the
// profile folder: a library there is found, after every folder of the home, in the order
// Desktop, Music, Documents. A new library is still made in the home's Desktop.
TEST(PlaylistsBaseDir, KnownFoldersAreSearchedAfterTheHomeButNeverMadeIn) {
  struct Case {
    std::vector<const char*> present;  // folders below the temporary root made first
    const char* chosen;
  };
  // The fourth row sets the home's last candidate against the first known folder, and the home
  // wins. In the last row the known folders exist but hold no library.
  const Case cases[] = {
      {{"cloud/Music/playlists", "cloud/Documents/playlists"}, "cloud/Music/playlists"},
      {{"cloud/Documents/playlists"}, "cloud/Documents/playlists"},
      {{"cloud/Desktop/playlists", "cloud/Music/playlists"}, "cloud/Desktop/playlists"},
      {{"home/Documents/playlists", "cloud/Desktop/playlists"}, "home/Documents/playlists"},
      {{"cloud/Desktop", "cloud/Music"}, "home/Desktop/playlists"},  // made anew
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    TempDir tmp;
    for (const char* dir : c.present) ASSERT_TRUE(platform::createDirectories(joinPath({tmp.path(), dir})));
    const std::vector<std::string> known = {joinPath({tmp.path(), "cloud", "Desktop"}),
                                            joinPath({tmp.path(), "cloud", "Music"}),
                                            joinPath({tmp.path(), "cloud", "Documents"})};
    const std::string chosen = choosePlaylistsBaseDir(
        places(joinPath({tmp.path(), "no-app"}), joinPath({tmp.path(), "home"}), std::nullopt, known));
    EXPECT_EQ(chosen, joinPath({tmp.path(), c.chosen}));
    EXPECT_TRUE(isDirectory(chosen));
    // Only the row that makes a new library gets here; it must not have made a second one in the
    // known Desktop.
    if (std::string_view(c.chosen) == "home/Desktop/playlists") {
      EXPECT_FALSE(platform::statPath(joinPath({tmp.path(), "cloud", "Desktop", "playlists"})));
    }
  }
}

// On Windows "/app/playlists" is a folder at the root of the current drive, which any
// local account may create: only a container's path there.
TEST(PlaylistsBaseDir, TheContainerFolderIsACandidateOnPosixOnly) {
  EXPECT_EQ(containerPlaylistsDir(PathStyle::posix), std::string(kAppPlaylistsDir));
  EXPECT_EQ(containerPlaylistsDir(PathStyle::windows), std::nullopt);
}

}  // namespace
}  // namespace tunevane
