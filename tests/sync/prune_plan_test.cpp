#include "sync/prune_plan.h"
#include "sync/apply.h"
#include "sync/effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/reconciliation.h"
#include "platform/fs.h"
#include "support/catalogue_rows.h"
#include "support/links.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using testing::CapturedLog;
using testing::catalogueOf;
using testing::pathField;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

// The prune as a run takes it: the library read, its steps planned, and taken through the
// library's own effects.
void pruneOrphanPlaylistsByDB(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                              PathStyle style = nativePathStyle()) {
  const RunContext context;
  LibraryEffects effects(context);
  applyPrune(planPrune(catalogue, baseDir, readLibrary(catalogue, baseDir, style), style), effects);
}

constexpr const char* kSpotifyId = "37i9dQZF1DXcBWIGoYBM5M";  // 22 bytes


// The text `posix` on POSIX systems, `windows` on Windows.
std::string onPlatform(const std::string& posix, const std::string& windows) {
  return nativePathStyle() == PathStyle::windows ? windows : posix;
}

void makeDir(const std::string& path) { ASSERT_TRUE(platform::createDirectories(path)) << path; }

bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

std::vector<std::string> entriesOf(const std::string& dir) {
  std::vector<std::string> names;
  if (auto entries = platform::listDirectory(dir)) {
    for (const auto& entry : *entries) names.push_back(entry.name);
  }
  return names;
}

TEST(LogExpectedPlaylists, ListsEveryRowWithItsExpectedPath) {
  CapturedLog log;
  const std::string base = joinPath({"lib", "playlists"});
  PlaylistsByDJ catalogue = catalogueOf({
      {kSpotifyId, "plumo", "Deep House / Vol 2", std::nullopt},
      {"PLyt", "plumo", " Warm Up ", std::string("http://img")},
      {"PLother", "vane", "Peak", std::nullopt},
  });
  logExpectedPlaylists(catalogue, base);

  EXPECT_EQ(log.linesWith("Expected playlists (from DB) that must exist at the end:").size(), 1u);
  const auto rows = log.linesWith("must-exist playlist ");
  ASSERT_EQ(rows.size(), 3u);
  const std::string text = log.text();
  EXPECT_THAT(text, HasSubstr(onPlatform(
                        "expected_path=lib/playlists/plumo/Deep-House---Vol-2",
                        R"(expected_path="lib\\playlists\\plumo\\Deep-House---Vol-2")")));
  EXPECT_THAT(text, HasSubstr(R"(playlist="Deep House / Vol 2")"));
  EXPECT_THAT(text, HasSubstr(onPlatform("expected_path=lib/playlists/plumo/WarmUp",
                                         R"(expected_path="lib\\playlists\\plumo\\WarmUp")")));
  EXPECT_THAT(text, HasSubstr(R"(playlist=" Warm Up ")"));
  EXPECT_THAT(text, HasSubstr(onPlatform("expected_path=lib/playlists/vane/Peak",
                                         R"(expected_path="lib\\playlists\\vane\\Peak")")));
  // One DJ's rows stay in catalogue order.
  EXPECT_LT(text.find("Deep House"), text.find("Warm Up"));
  const auto total = log.linesWith("total must-exist playlists (from DB)");
  ASSERT_EQ(total.size(), 1u);
  EXPECT_THAT(total[0], HasSubstr("count=3"));
}

TEST(LogExpectedPlaylists, EmptyCatalogueGivesHeaderAndZero) {
  CapturedLog log;
  logExpectedPlaylists({}, "base");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("Expected playlists (from DB) that must exist at the end:"));
  EXPECT_THAT(lines[1], HasSubstr("total must-exist playlists (from DB) count=0"));
}

TEST(LogExpectedPlaylists, UnusableDJNameShowsNoPathAndIsNotCounted) {
  CapturedLog log;
  PlaylistsByDJ catalogue = catalogueOf({
      {"PLa", "..", "Escape", std::nullopt},
      {"PLb", "a/b", "Nested", std::nullopt},
      {"PLc", "plumo", "Fine", std::nullopt},
  });
  logExpectedPlaylists(catalogue, "base");
  const auto skipped = log.linesWith("must-exist playlist skipped: DJ name is not a usable folder name");
  ASSERT_EQ(skipped.size(), 2u);
  for (const std::string& line : skipped) EXPECT_THAT(line, Not(HasSubstr("expected_path")));
  EXPECT_THAT(log.text(), HasSubstr("dj=.."));
  EXPECT_THAT(log.text(), HasSubstr("playlist=Escape"));
  EXPECT_EQ(log.linesWith("expected_path=").size(), 1u);
  EXPECT_THAT(log.linesWith("total must-exist")[0], HasSubstr("count=1"));
}

// The prune's outcomes on one tree with exact name comparison: kept and removed playlist
// folders, letter case, files at both levels, unknown DJs, and deeper content.
TEST(PruneOrphanPlaylists, RemovesOnlyUnlistedPlaylistFoldersOfKnownDJs) {
  TempDir tmp;
  CapturedLog log;
  const std::string base = joinPath({tmp.path(), "playlists"});
  const std::string plumo = joinPath({base, "plumo"});
  makeDir(joinPath({plumo, "Deep-House---Vol-2"}));            // kept (Spotify rule)
  writeFile(joinPath({plumo, "Deep-House---Vol-2", "a.mp3"}), "audio");
  makeDir(joinPath({plumo, "WarmUp"}));                        // kept (YouTube rule)
  makeDir(joinPath({plumo, "peak"}));                          // row says "Peak": removed
  makeDir(joinPath({plumo, "Stale", "deeper", "still"}));      // not listed: removed whole
  writeFile(joinPath({plumo, "Stale", "deeper", "b.mp3"}), "audio");
  writeFile(joinPath({plumo, "loose.mp3"}), "a file in the DJ folder");
  makeDir(joinPath({base, "Vane", "Anything"}));               // catalogue has "vane"
  makeDir(joinPath({base, "Gone DJ", "Old"}));                 // not in the catalogue
  writeFile(joinPath({base, "notes.txt"}), "a file in the base folder");

  PlaylistsByDJ catalogue = catalogueOf({
      {kSpotifyId, "plumo", "Deep House / Vol 2", std::nullopt},
      {"PLyt", "plumo", " Warm Up ", std::nullopt},
      {"PLpk", "plumo", "Peak", std::nullopt},
      {"PLv", "vane", "Anything", std::nullopt},
  });
  pruneOrphanPlaylistsByDB(catalogue, base, PathStyle::posix);

  EXPECT_THAT(entriesOf(plumo), ElementsAre("Deep-House---Vol-2", "WarmUp", "loose.mp3"));
  EXPECT_EQ(readFile(joinPath({plumo, "Deep-House---Vol-2", "a.mp3"})), "audio");
  EXPECT_TRUE(exists(joinPath({base, "Vane", "Anything"})));
  EXPECT_TRUE(exists(joinPath({base, "Gone DJ", "Old"})));
  EXPECT_EQ(readFile(joinPath({base, "notes.txt"})), "a file in the base folder");

  const std::string peak = joinPath({plumo, "peak"});
  const std::string stale = joinPath({plumo, "Stale"});
  EXPECT_EQ(log.linesWith("kept playlist directory present in DB").size(), 2u);
  EXPECT_EQ(log.linesWith("orphan check: not in DB list -> will remove").size(), 2u);
  const auto removed = log.linesWith("removed orphan playlist directory not present in DB");
  ASSERT_EQ(removed.size(), 2u);  // in name order: upper case first
  EXPECT_THAT(removed[0], HasSubstr(pathField("dir", stale)));
  EXPECT_THAT(removed[1], HasSubstr(pathField("dir", peak)));
  EXPECT_THAT(removed[1], HasSubstr("dj=plumo"));
  EXPECT_THAT(removed[1], HasSubstr("playlist=peak"));
  const auto skipped = log.linesWith("no DB playlists for DJ; skipping prune for safety");
  ASSERT_EQ(skipped.size(), 2u);
  EXPECT_THAT(skipped[0], HasSubstr(R"(dj="Gone DJ")"));
  EXPECT_THAT(skipped[1], HasSubstr("dj=Vane"));
  EXPECT_THAT(log.text(), Not(HasSubstr("notes.txt")));
  EXPECT_THAT(log.text(), Not(HasSubstr("loose.mp3")));
  EXPECT_THAT(log.text(), Not(HasSubstr("ERR")));
}

// Where names resolve as on Windows, a folder that a catalogue playlist resolves to is
// kept: other letter case, dots and blanks at the end of the catalogue name, and DJs
// whose names differ only in case sharing one folder.
TEST(PruneOrphanPlaylists, WindowsNamesMatchTheFolderTheyResolveTo) {
  TempDir tmp;
  CapturedLog log;
  const std::string base = joinPath({tmp.path(), "playlists"});
  const std::string dj = joinPath({base, "Plumo"});
  for (const char* name : {"deep-house", "Vibes", "CAF\xC3\x89", "Peak", "Stale", "Vibes2"}) {
    makeDir(joinPath({dj, name}));
    writeFile(joinPath({dj, name, "t.mp3"}), "audio");
  }
  PlaylistsByDJ catalogue = catalogueOf({
      {"PLa", "plumo", "Deep-House", std::nullopt},
      {"PLb", "plumo", "Vibes...", std::nullopt},
      {"PLc", "PLUMO", "Caf\xC3\xA9", std::nullopt},
      {"PLd", "PLUMO", "Peak", std::nullopt},
  });
  pruneOrphanPlaylistsByDB(catalogue, base, PathStyle::windows);

  EXPECT_THAT(entriesOf(dj), ElementsAre("CAF\xC3\x89", "Peak", "Vibes", "deep-house"));
  EXPECT_EQ(readFile(joinPath({dj, "Vibes", "t.mp3"})), "audio");
  EXPECT_EQ(log.linesWith("kept playlist directory present in DB").size(), 4u);
  const auto removed = log.linesWith("removed orphan playlist directory not present in DB");
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_THAT(removed[0], HasSubstr("playlist=Stale"));
  EXPECT_THAT(removed[1], HasSubstr("playlist=Vibes2"));
  EXPECT_THAT(log.text(), Not(HasSubstr("skipping prune")));
}

TEST(PruneOrphanPlaylists, EmptyCatalogueWarnsPerDJFolderAndRemovesNothing) {
  TempDir tmp;
  CapturedLog log;
  makeDir(joinPath({tmp.path(), "plumo", "Deep"}));
  makeDir(joinPath({tmp.path(), "vane", "Peak"}));
  pruneOrphanPlaylistsByDB({}, tmp.path());
  EXPECT_TRUE(exists(joinPath({tmp.path(), "plumo", "Deep"})));
  EXPECT_TRUE(exists(joinPath({tmp.path(), "vane", "Peak"})));
  EXPECT_EQ(log.linesWith("no DB playlists for DJ; skipping prune for safety").size(), 2u);
  EXPECT_EQ(log.lines().size(), 2u);
}

TEST(PruneOrphanPlaylists, UnreadableBaseDirectoryEndsThePrune) {
  TempDir tmp;
  CapturedLog log;
  const std::string missing = joinPath({tmp.path(), "nowhere"});
  pruneOrphanPlaylistsByDB(catalogueOf({{"PLa", "plumo", "Deep", std::nullopt}}), missing);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr("ERR failed to read base playlists directory error="));
  EXPECT_THAT(lines[0], HasSubstr(pathField("dir", missing)));
}

// A POSIX folder may hold a backslash in its name; a DJ so named would be a nested path on
// Windows, so it is not usable, and the prune must not act on the folder that the name
// matches here.
TEST(PruneOrphanPlaylists, UnusableDJNamesNeverSteerARemoval) {
  if (nativePathStyle() == PathStyle::windows) {
    GTEST_SKIP() << "no folder name here can spell a DJ name that is not usable";
  }
  TempDir tmp;
  CapturedLog log;
  const std::string base = joinPath({tmp.path(), "playlists"});
  const std::string djFolder = joinPath({base, "back\\slash"});
  makeDir(joinPath({djFolder, "Listed"}));
  makeDir(joinPath({djFolder, "Unlisted"}));
  ASSERT_THAT(entriesOf(base), ElementsAre("back\\slash"));
  pruneOrphanPlaylistsByDB(catalogueOf({{"PLa", "back\\slash", "Listed", std::nullopt}}), base);
  EXPECT_THAT(entriesOf(djFolder), ElementsAre("Listed", "Unlisted"));
  EXPECT_THAT(log.text(), Not(HasSubstr("will remove")));
  EXPECT_EQ(log.linesWith("no DB playlists for DJ; skipping prune for safety").size(), 1u);
}

// Links and junctions are not folders: never followed into, never removed as a playlist.
TEST(PruneOrphanPlaylists, LinkedDirectoriesAreNeverFollowedOrRemoved) {
  TempDir tmp;
  const std::string base = joinPath({tmp.path(), "playlists"});
  const std::string outside = joinPath({tmp.path(), "outside"});
  makeDir(joinPath({outside, "Unlisted"}));
  writeFile(joinPath({outside, "Unlisted", "keep.mp3"}), "music");
  makeDir(joinPath({base, "plumo", "Deep"}));
  // A DJ folder that is a link, named like a catalogue DJ, and a playlist folder that is
  // a link inside a real DJ folder.
  const std::string why = testing::makeDirectoryLink(outside, joinPath({base, "linked"})) +
                          testing::makeDirectoryLink(joinPath({outside, "Unlisted"}),
                                                     joinPath({base, "plumo", "Elsewhere"}));
  if (!why.empty()) GTEST_SKIP() << "no directory links here: " << why;
  CapturedLog log;
  pruneOrphanPlaylistsByDB(catalogueOf({{"PLa", "plumo", "Deep", std::nullopt},
                                        {"PLb", "linked", "Other", std::nullopt}}),
                           base);
  EXPECT_EQ(readFile(joinPath({outside, "Unlisted", "keep.mp3"})), "music");
  EXPECT_THAT(entriesOf(base), ElementsAre("linked", "plumo"));
  EXPECT_THAT(entriesOf(joinPath({base, "plumo"})), ElementsAre("Deep", "Elsewhere"));
  EXPECT_THAT(log.text(), Not(HasSubstr("will remove")));
  EXPECT_THAT(log.text(), Not(HasSubstr("dj=linked")));
}

}  // namespace
}  // namespace tunevane
