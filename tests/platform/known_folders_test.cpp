#include "platform/known_folders.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "core/path.h"

namespace tunevane::platform {
namespace {

// Windows names the user's Desktop, Music and Documents, each a full path of its own
// (wherever folder backup moved it); POSIX has no such folders besides the home's.
TEST(KnownFolders, DesktopMusicAndDocumentsAreFullPathsOnWindowsOnly) {
  const std::vector<std::string> folders = userKnownFolders();
  if (nativePathStyle() == PathStyle::posix) {
    EXPECT_THAT(folders, ::testing::IsEmpty());
    return;
  }
  ASSERT_EQ(folders.size(), 3u);
  for (const std::string& folder : folders) {
    ASSERT_GE(folder.size(), 4u) << folder;
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(folder[0])) && folder.substr(1, 2) == ":\\")
        << folder;
  }
  EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), 3u);
}

}  // namespace
}  // namespace tunevane::platform
