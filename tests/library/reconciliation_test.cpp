#include "library/reconciliation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/playlist_ops.h"
#include "platform/fs.h"
#include "support/catalogue_rows.h"
#include "support/links.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

constexpr const char* kSpotifyId = "37i9dQZF1DXcBWIGoYBM5M";  // 22 bytes


TEST(SanitizeDBPlaylistName, FollowsTheRuleChosenByTheIdLength) {
  struct Case {
    std::string id;
    std::string name;
    std::string expected;
  };
  const std::string id21(21, 'a');
  const std::string id23(23, 'a');
  const Case cases[] = {
      {kSpotifyId, "Deep House / Vol 2", "Deep-House---Vol-2"},
      {kSpotifyId, "Live\\Studio", "Live-Studio"},
      {kSpotifyId, " Edges ", "-Edges-"},             // nothing trimmed
      {kSpotifyId, "Tab\tStays", "Tab\tStays"},
      {kSpotifyId, "", ""},
      {"PLx-youtube", "Deep House / Vol 2", "DeepHouse-Vol2"},
      {"PLx-youtube", "  \t Padded \r\n", "Padded"},
      {"PLx-youtube", "\xC2\xA0Wide\xE3\x80\x80", "Wide"},   // Unicode white space trimmed
      {"PLx-youtube", "Inner\tTab", "Inner\tTab"},         // only U+0020 is removed inside
      {"PLx-youtube", "Live\\Studio", "Live-Studio"},
      {"PLx-youtube", "a \xC2\xA0 b", "a\xC2\xA0" "b"},
      {id21, "A B", "AB"},
      {id23, "A B", "AB"},
      {"", " x / y ", "x-y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sanitizeDBPlaylistName(c.id, c.name, PathStyle::posix), c.expected)
        << c.id << " / " << c.name;
  }
}

// Everyday playlist names hold characters Windows refuses in names. There each becomes
// "-", by the service's rule and the catalogue's alike, so the folder can be made and the
// prune keeps it; POSIX keeps the names its folders already have.
TEST(PlaylistFolderNames, CharactersWindowsRefusesBecomeDashesOnWindowsOnly) {
  struct Case {
    std::string id;
    std::string type;
    std::string name;
    std::string windows;
    std::string posix;
  };
  const Case cases[] = {
      {kSpotifyId, "spotify", "Chill | Lo-fi: Vol 2?", "Chill---Lo-fi--Vol-2-",
       "Chill-|-Lo-fi:-Vol-2?"},
      {kSpotifyId, "spotify", "<Best> \"Of\" *2024*", "-Best---Of---2024-",
       "<Best>-\"Of\"-*2024*"},
      {kSpotifyId, "spotify", "Bell\x07Tab\tNew\x1F", "Bell-Tab-New-", "Bell\x07Tab\tNew\x1F"},
      {kSpotifyId, "spotify", "Caf\xC3\xA9 \xE2\x80\x94 Nuit?", "Caf\xC3\xA9-\xE2\x80\x94-Nuit-",
       "Caf\xC3\xA9-\xE2\x80\x94-Nuit?"},
      {"PLx-youtube", "youtube", "Chill | Lo-fi: Vol 2?", "Chill-Lo-fi-Vol2-", "Chill|Lo-fi:Vol2?"},
      {"PLx-youtube", "youtube", "a/b\\c\x7F", "a-b-c\x7F", "a-b-c\x7F"},  // DEL is allowed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(playlistFolderName(c.name, c.type, PathStyle::windows), c.windows);
    EXPECT_EQ(sanitizeDBPlaylistName(c.id, c.name, PathStyle::windows), c.windows);
    EXPECT_TRUE(isPlainPathElement(c.windows, PathStyle::windows));
    EXPECT_EQ(playlistFolderName(c.name, c.type, PathStyle::posix), c.posix);
    EXPECT_EQ(sanitizeDBPlaylistName(c.id, c.name, PathStyle::posix), c.posix);
  }
  // A NUL stays, for the checks that refuse such a name outright.
  EXPECT_EQ(playlistFolderName(std::string("a\0b", 3), "spotify", PathStyle::windows),
            std::string("a\0b", 3));
}

TEST(UsableDJName, OnlyOnePlainPathElement) {
  for (const char* good : {"plumo", "DJ Name", "Beyonc\xC3\xA9"}) EXPECT_TRUE(isUsableDJName(good));
  for (const char* bad : {"", ".", "..", "a/b", "../x", "a\\b"}) EXPECT_FALSE(isUsableDJName(bad)) << bad;
  // Device names are no folders on Windows.
  for (const char* device : {"CON", "nul", "Com1", "LPT9.mp3"}) {
    EXPECT_FALSE(isUsableDJName(device, PathStyle::windows)) << device;
    EXPECT_TRUE(isUsableDJName(device, PathStyle::posix)) << device;
  }
}

}  // namespace
}  // namespace tunevane
