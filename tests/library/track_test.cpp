#include "library/track.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/file_name.h"
#include "platform/fs.h"
#include "support/links.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::CapturedLog;
using testing::TempDir;

TEST(SanitizeFileName, FoldsSeparatorsReservedCharactersAndWhiteSpace) {
  struct Case {
    const char* name;
    const char* base;
  };
  const Case cases[] = {
      {"AC/DC: Back in Black?", "AC-DC- Back in Black-"},
      {"a\\b<c>d:e\"f|g?h*i", "a-b-c-d-e-f-g-h-i"},
      {"??", "--"},  // one hyphen each, runs kept
      {"  Deep\tHouse \n\n Vol  2\r ", "Deep House Vol 2"},
      // Every white space character of the Unicode set folds; U+200B does not.
      {"a\vb\fc" "\xC2\x85" "d" "\xC2\xA0" "e" "\xE1\x9A\x80" "f" "\xE2\x80\x80" "g"
       "\xE2\x80\x8A" "h" "\xE2\x80\xA8" "i" "\xE2\x80\xA9" "j" "\xE2\x80\xAF" "k"
       "\xE2\x81\x9F" "l" "\xE3\x80\x80" "m" "\xE2\x80\x8B" "n",
       "a b c d e f g h i j k l m" "\xE2\x80\x8B" "n"},
      {"Mr. Brightside ...", "Mr. Brightside"},
      {"Name . .", "Name"},
      {"Name.-", "Name.-"},
      {"...Leading dots stay", "...Leading dots stay"},
      {"CON", "CON"},
      {"ctrl\x01" "char", "ctrl\x01" "char"},
      {"Beyonc\xC3\xA9 \xE2\x80\x93 Halo", "Beyonc\xC3\xA9 \xE2\x80\x93 Halo"},
      {"...", ""},
      {" . . ", ""},
      {"\xC2\xA0\xE3\x80\x80 \t", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeFileName(c.name), c.base) << c.name;
}

TEST(TrackPath, JoinsTheFolderWithTheFileName) {
  const std::string dir = joinPath({"lib", "dj", "Set"});
  const auto pathOf = [](std::string name, std::string dirName, std::string format) {
    return Track{"", std::move(name), std::move(dirName), std::move(format)}.Path();
  };
  EXPECT_EQ(pathOf("AC/DC: Back in Black?", dir, "mp3"),
            joinPath({dir, "AC-DC- Back in Black-.mp3"}));
  EXPECT_EQ(pathOf(" . ", dir, "wav"), joinPath({dir, ".wav"}));
  EXPECT_EQ(pathOf("Song", "", "mp3"), "Song.mp3");
  // Names that differ only in replaced characters share one file.
  EXPECT_EQ(pathOf("A/B", dir, "mp3"), pathOf("A:B", dir, "mp3"));
  EXPECT_EQ(pathOf("A/B", dir, "mp3"), pathOf("A-B", dir, "mp3"));
  EXPECT_EQ(pathOf("x", dir + "/./sub/..", "mp3"), joinPath({dir, "x.mp3"}));
}

class ExistsLocallyTest : public ::testing::Test {
 protected:
  Track track(const std::string& dirName, const std::string& name = "Song") {
    return Track{"", name, dirName, "mp3"};
  }
  CapturedLog log_;
  TempDir root_;
};

TEST_F(ExistsLocallyTest, MissingFolderOrFileIsAbsentWithTheDebugLine) {
  const Track noFolder = track(joinPath({root_.path(), "no-such-folder"}));
  const Track noFile = track(root_.path());

  EXPECT_FALSE(noFolder.ExistsLocally());
  EXPECT_FALSE(noFile.ExistsLocally());

  EXPECT_THAT(log_.linesWith("DBG track '" + noFolder.Path() + "' does not exist"), SizeIs(1));
  EXPECT_THAT(log_.linesWith("DBG track '" + noFile.Path() + "' does not exist"), SizeIs(1));
}

TEST_F(ExistsLocallyTest, AnythingAtThePathOrAnEntryThatCannotBeQueriedIsPresent) {
  const Track file = track(root_.path(), "File");
  testing::writeFile(file.Path(), "audio");
  const Track folder = track(root_.path(), "Folder");
  ASSERT_TRUE(platform::createDirectories(folder.Path()));
  // An entry that cannot be asked about, for a reason other than "missing": Windows
  // refuses a "<" in a name, POSIX file systems a name of more than 255 bytes.
  const Track unaskable = nativePathStyle() == PathStyle::windows
                              ? track(joinPath({root_.path(), "bad<name"}))
                              : track(root_.path(), std::string(300, 'n'));
  ASSERT_FALSE(platform::statPath(unaskable.Path()));
  ASSERT_FALSE(platform::statPath(unaskable.Path()).error().is(ErrorKind::missing));

  EXPECT_TRUE(file.ExistsLocally());
  EXPECT_TRUE(folder.ExistsLocally());
  EXPECT_THAT(log_.lines(), IsEmpty());
  // Counted as present too, but said: such a track is never downloaded.
  EXPECT_TRUE(unaskable.ExistsLocally());
  EXPECT_THAT(log_.linesWith("WRN cannot check the track's file; not downloading it error="),
              SizeIs(1));
}

// The checks of a whole folder, which lean on one listing of it, answer for every kind
// of entry what each track's own query answers, and log the same.
TEST_F(ExistsLocallyTest, FolderChecksAnswerAsEachTracksOwnQuery) {
  const std::string folder = joinPath({root_.path(), "Set"});
  ASSERT_TRUE(platform::createDirectories(joinPath({folder, "Folder.mp3"})));
  testing::writeFile(joinPath({folder, "File.mp3"}), "audio");
  testing::writeFile(joinPath({folder, "Other.mp3"}), "audio");
  testing::writeFile(joinPath({root_.path(), "Target.mp3"}), "audio");
  const std::string toFile =
      testing::makeFileLink(joinPath({root_.path(), "Target.mp3"}), joinPath({folder, "Linked.mp3"}));
  const std::string toNothing =
      testing::makeFileLink(joinPath({root_.path(), "Gone.mp3"}), joinPath({folder, "Dangling.mp3"}));
  const bool links = toFile.empty() && toNothing.empty();
  const std::string sep(1, nativePathStyle() == PathStyle::windows ? '\\' : '/');

  std::vector<std::shared_ptr<Track>> tracks;
  for (const char* name : {"File", "Folder", "Missing", "Linked", "Dangling"}) {
    tracks.push_back(std::make_shared<Track>(track(folder, name)));
  }
  tracks.push_back(nullptr);
  tracks.push_back(std::make_shared<Track>(track(folder, std::string(300, 'n'))));
  // The same folder spelled otherwise: its file is still found.
  tracks.push_back(std::make_shared<Track>(track(folder + sep, "Other")));
  tracks.push_back(std::make_shared<Track>(track(folder + sep, "Missing too")));

  // The lines from their level on: the time before it differs.
  const auto linesSince = [this](std::size_t first) {
    std::vector<std::string> out;
    const std::vector<std::string> all = log_.lines();
    for (std::size_t i = first; i < all.size(); ++i) {
      const std::size_t level = all[i].find_first_of("DWIE");
      out.push_back(all[i].substr(level == std::string::npos ? 0 : level));
    }
    return out;
  };
  const std::vector<TrackFile> checked = checkTrackFiles(tracks, folder);
  const std::vector<std::string> together = linesSince(0);
  std::vector<TrackFile> each;
  for (const auto& one : tracks) each.push_back(one ? one->CheckFile() : TrackFile::present);

  EXPECT_EQ(checked, each);
  EXPECT_EQ(together, linesSince(together.size()));
  const TrackFile linked = links ? TrackFile::present : TrackFile::missing;
  const TrackFile dangling = TrackFile::missing;
  // POSIX refuses a name of more than 255 bytes; Windows reads it as not there.
  const TrackFile tooLong =
      nativePathStyle() == PathStyle::windows ? TrackFile::missing : TrackFile::uncheckable;
  EXPECT_EQ(each, (std::vector<TrackFile>{TrackFile::present, TrackFile::present,
                                          TrackFile::missing, linked, dangling,
                                          TrackFile::present, tooLong, TrackFile::present,
                                          TrackFile::missing}));
}

}  // namespace
}  // namespace tunevane
