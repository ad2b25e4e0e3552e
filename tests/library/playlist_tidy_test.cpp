/*
 * Checks what pruneExtraLocalTracks deletes from a playlist's folder, what it leaves there and
 * what it logs. A test builds a temporary folder with fill, describes the wanted tracks with
 * playlistIn, runs the prune and compares namesIn with the names that should remain. The log
 * capture is set up before the prune so that its lines can be counted too. Cases that differ only
 * in tracks, format and files run through one parameterised test; links, shared folders, odd
 * folder names and a missing folder have tests of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/playlist_ops.h"
#include "platform/fs.h"
#include "support/links.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::CapturedLog;
using testing::pathField;
using testing::TempDir;

// A ready playlist in `folder` whose tracks have these names.
Playlist playlistIn(const std::string& folder, const std::vector<std::string>& names,
                    const std::string& format = "mp3") {
  Playlist playlist;
  playlist.Name = "Deep";
  playlist.Owner = "plumo";
  playlist.Path = folder;
  for (const std::string& name : names) {
    // The track's own folder, name and format give the path that must survive: "Intro" as mp3 in
    // Deep stands for Deep/Intro.mp3.
    playlist.Tracks.push_back(std::make_shared<Track>(Track{"", name, folder, format}));
  }
  return playlist;
}

// Makes files (names ending in "/" are folders, holding one file).
void fill(const std::string& folder, const std::vector<std::string>& entries) {
  (void)platform::createDirectories(folder);
  for (const std::string& entry : entries) {
    if (entry.ends_with('/')) {
      const std::string dir = joinPath({folder, entry});
      (void)platform::createDirectories(dir);
      // The file inside makes the folder non-empty, so removing a folder such as "Extra.part/"
      // takes a recursive delete.
      testing::writeFile(joinPath({dir, "inside.txt"}), "x");
    } else {
      testing::writeFile(joinPath({folder, entry}), "x");
    }
  }
}

// Gives bare entry names, folders included, in a set so that listing order doesn't matter. A
// folder that can't be listed yields an empty set, just as an empty one does.
std::set<std::string> namesIn(const std::string& folder) {
  std::set<std::string> names;
  if (auto entries = platform::listDirectory(folder)) {
    for (const auto& entry : *entries) names.insert(entry.name);
  }
  return names;
}

TEST(PruneExtraLocalTracks, KeepsListedTracksAndOtherFilesRemovesJunkAndExtraAudio) {
  CapturedLog log;
  TempDir tmp;
  const std::string folder = joinPath({tmp.path(), "Deep"});
  // Junk goes whatever the tracks are: Intro.webm goes although Intro is listed, and Extra.part
  // goes even as a folder. Its extensions match in lower case only, so Take.m4a goes while
  // Song.M4A and Clip.WEBM stay. Audio extensions match in either case, so SONG.MP3 goes, but the
  // folder Extra.mp3 isn't taken for a track.
  fill(folder, {"Intro.mp3", "Old.mp3", "Cover.jpg", "Intro.webm", "Next.mp3.part",
                "SONG.MP3", "Song.M4A", "Take.m4a", "Extra.mp3/", "Extra.part/", "Clip.WEBM"});
  Playlist playlist = playlistIn(folder, {"Intro"});

  pruneExtraLocalTracks(playlist);

  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"Clip.WEBM", "Cover.jpg", "Extra.mp3",
                                                    "Intro.mp3", "Song.M4A"}));
  const std::string oldPath = joinPath({folder, "Old.mp3"});
  const std::string songPath = joinPath({folder, "SONG.MP3"});
  const auto warned = log.linesWith("WRN removed track not present in DB");
  // Six entries disappear but only Old.mp3 and SONG.MP3 count as tracks. The assertion stops the
  // test here on another size, before warned is indexed.
  ASSERT_THAT(warned, SizeIs(2));  // audio only: junk goes without a line
  EXPECT_THAT(warned[0], ::testing::EndsWith(pathField("file", oldPath) + "\n"));
  EXPECT_THAT(warned[1], ::testing::EndsWith(pathField("file", songPath) + "\n"));
  // The total leaves out junk as well, hence 2 and not 6.
  EXPECT_THAT(log.linesWith("INF pruned extra local tracks owner=plumo playlist=Deep removed=2"),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("ERR"), IsEmpty());
}

// One row of the table: the folder starts with files and must end with exactly left. Files may
// hold no junk and no duplicates, since the number of expected warnings is worked out from the two
// sizes.
struct AudioCase {
  // Also serves as the test's name suffix, so it must be unique and made of letters and digits
  // only.
  const char* title;
  std::vector<std::string> tracks;
  std::string format;
  std::vector<std::string> files;
  std::set<std::string> left;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AudioCase; failures then show the title instead of raw bytes.
void PrintTo(const AudioCase& c, std::ostream* out) { *out << c.title; }

class PruneAudio : public ::testing::TestWithParam<AudioCase> {};

TEST_P(PruneAudio, LeavesExactlyTheTracksFiles) {
  const AudioCase& c = GetParam();
  CapturedLog log;
  TempDir tmp;
  const std::string folder = joinPath({tmp.path(), "Mix"});
  fill(folder, c.files);
  Playlist playlist = playlistIn(folder, c.tracks, c.format);

  pruneExtraLocalTracks(playlist);

  EXPECT_EQ(namesIn(folder), c.left);
  // EmptyTrackList has 4 files and 1 left, so 3 warnings are due. The subtraction is unsigned:
  // left must never be larger than files.
  const size_t removed = c.files.size() - c.left.size();
  EXPECT_THAT(log.linesWith("removed track not present in DB"), SizeIs(removed));
  // The summary line appears once per prune, and not at all when nothing was removed.
  EXPECT_THAT(log.linesWith("pruned extra local tracks"), SizeIs(removed > 0 ? 1 : 0));
}

// SwitchFromMp3ToWav shows that the format is part of a track's identity: A.mp3 goes though A is
// listed, because the track is now A.wav. In SanitisedNames "/", ":" and "?" each become "-" in
// the file name, so the variant with "_" is an extra.
INSTANTIATE_TEST_SUITE_P(
    Table, PruneAudio,
    ::testing::Values(
        AudioCase{"NothingToDelete", {"A", "B"}, "mp3", {"A.mp3", "B.mp3", "notes.txt"},
                  {"A.mp3", "B.mp3", "notes.txt"}},
        AudioCase{"EmptyTrackList", {}, "mp3", {"A.mp3", "B.WAV", "c.Mp3", "d.txt"}, {"d.txt"}},
        AudioCase{"SwitchFromMp3ToWav", {"A", "B"}, "wav", {"A.mp3", "B.mp3", "A.wav"}, {"A.wav"}},
        AudioCase{"SanitisedNames", {"AC/DC: Back in Black?"}, "mp3",
                  {"AC-DC- Back in Black-.mp3", "AC_DC Back in Black.mp3"},
                  {"AC-DC- Back in Black-.mp3"}}),
    [](const ::testing::TestParamInfo<AudioCase>& info) { return info.param.title; });

// Where the file system ignores letter case, a file the existence scan found under
// another case is the track's own file and stays; elsewhere it is another file.
TEST(PruneExtraLocalTracks, LetterCaseFollowsTheFileSystem) {
  CapturedLog log;
  TempDir tmp;
  const std::string folder = joinPath({tmp.path(), "Mix"});
  fill(folder, {"intro.MP3"});
  Playlist playlist = playlistIn(folder, {"Intro"});

  pruneExtraLocalTracks(playlist);

  // Windows file systems ignore letter case; the POSIX ones this runs on do not.
  const bool ignoresCase = nativePathStyle() == PathStyle::windows;
  EXPECT_EQ(namesIn(folder).size(), ignoresCase ? 1u : 0u);
}

// "[" and "]" in the folder name are plain characters: no error, and a sibling folder
// whose name the brackets would match as a pattern is left alone.
TEST(PruneExtraLocalTracks, BracketsInTheFolderNameAreTakenLiterally) {
  CapturedLog log;
  TempDir tmp;
  // Read as a pattern, this unclosed bracket would be malformed, while "[M]ix" below would be
  // valid and match "Mix".
  const std::string open = joinPath({tmp.path(), "Live [2024"});
  const std::string closed = joinPath({tmp.path(), "[M]ix"});
  const std::string sibling = joinPath({tmp.path(), "Mix"});
  fill(open, {"a.part", "Keep.mp3"});
  fill(closed, {"b.webm"});
  fill(sibling, {"c.webm", "d.m4a"});

  Playlist first = playlistIn(open, {"Keep"});
  Playlist second = playlistIn(closed, {});
  pruneExtraLocalTracks(first);
  pruneExtraLocalTracks(second);

  EXPECT_EQ(namesIn(open), std::set<std::string>{"Keep.mp3"});
  EXPECT_THAT(namesIn(closed), IsEmpty());
  EXPECT_EQ(namesIn(sibling), (std::set<std::string>{"c.webm", "d.m4a"}));
  EXPECT_THAT(log.linesWith("glob failed"), IsEmpty());
}

TEST(PruneExtraLocalTracks, SharedFolderKeepsTheTracksOfEveryPlaylistInIt) {
  CapturedLog log;
  TempDir tmp;
  const std::string folder = joinPath({tmp.path(), "Mix"});
  fill(folder, {"A.mp3", "B.mp3", "C.mp3"});
  Playlist first = playlistIn(folder, {"A"});
  const Playlist second = playlistIn(folder, {"B"});
  // The other playlists are only consulted for tracks to keep; without second here, B.mp3 would go
  // as an extra of first.
  const Playlist* others[] = {&second};

  pruneExtraLocalTracks(first, others);

  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"A.mp3", "B.mp3"}));
}

// A track whose folder is spelled otherwise than the playlist's (another playlist of the
// folder may spell it so) is kept by the path its spelling comes to.
TEST(PruneExtraLocalTracks, TrackInTheFolderSpelledOtherwiseIsKept) {
  CapturedLog log;
  TempDir tmp;
  const std::string folder = joinPath({tmp.path(), "Mix"});
  const std::string sep(1, nativePathStyle() == PathStyle::windows ? '\\' : '/');
  fill(folder, {"A.mp3", "B.mp3", "C.mp3", "D.mp3"});
  Playlist first = playlistIn(folder, {"A"});
  // This folder ends in a separator and the one of second in "/./", so comparing raw strings would
  // miss both C and B. D.mp3 belongs to no track and shows that the prune still deletes.
  first.Tracks.push_back(std::make_shared<Track>(Track{"", "C", folder + sep, "mp3"}));
  const Playlist second = playlistIn(folder + sep + "." + sep, {"B"});
  const Playlist* others[] = {&second};

  pruneExtraLocalTracks(first, others);

  EXPECT_EQ(namesIn(folder), (std::set<std::string>{"A.mp3", "B.mp3", "C.mp3"}));
}

// A link named like junk goes as a link; what it points to stays whole.
TEST(PruneExtraLocalTracks, JunkNamedLinkIsRemovedWithoutFollowingIt) {
  CapturedLog log;
  TempDir tmp;
  const std::string outside = joinPath({tmp.path(), "Elsewhere"});
  fill(outside, {"precious.m4a", "keep.part"});
  const std::string folder = joinPath({tmp.path(), "Mix"});
  fill(folder, {});
  const std::string link = joinPath({folder, "Stuff.part"});
  // An empty string means the link was made. Where links can't be created the test is skipped, not
  // failed.
  if (std::string why = testing::makeDirectoryLink(outside, link); !why.empty()) {
    GTEST_SKIP() << "cannot make a directory link here: " << why;
  }
  Playlist playlist = playlistIn(folder, {});

  pruneExtraLocalTracks(playlist);

  EXPECT_THAT(namesIn(folder), IsEmpty());
  // Both names have junk extensions, so a prune that went through the link would have deleted
  // them.
  EXPECT_EQ(namesIn(outside), (std::set<std::string>{"keep.part", "precious.m4a"}));
}

TEST(PruneExtraLocalTracks, UnreadableFolderIsReported) {
  CapturedLog log;
  TempDir tmp;
  // The folder is never created, so listing it fails; this must give one error line naming the
  // directory.
  const std::string folder = joinPath({tmp.path(), "Gone"});
  Playlist playlist = playlistIn(folder, {"A"});

  pruneExtraLocalTracks(playlist);

  const auto failed = log.linesWith("ERR failed to read playlist directory");
  ASSERT_THAT(failed, SizeIs(1));
  EXPECT_THAT(failed[0], ::testing::EndsWith(pathField("dir", folder) + "\n"));
  EXPECT_THAT(log.linesWith("glob failed"), IsEmpty());
}

}  // namespace
}  // namespace tunevane
