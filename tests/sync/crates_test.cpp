// Which playlists and tracks reach the lists and the collection, and where each file goes.
#include "sync/crates.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/path.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "sync/run_driver.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Each file brought up to date, as a run's effects do it.
void writeCrateFiles(std::span<const CratePlaylist> playlists, const std::string& baseDir,
                     const std::function<bool(const std::string& folder)>& kept) {
  forEachCrateFile(playlists, baseDir, kept, writeCrateFile);
}

class Crates : public ::testing::Test {
 protected:
  Playlist& add(const std::string& dj, const std::string& name, const std::string& folder,
                PlaylistOutcome outcome, const std::vector<std::string>& tracks) {
    plan_.playlists.reserve(16);  // the references handed out stay valid
    ResolvedPlaylist& resolved = plan_.playlists.emplace_back();
    resolved.outcome = outcome;
    Playlist* playlist = &resolved.playlist;
    playlist->Owner = dj;
    playlist->Name = name;
    playlist->Path = folder.empty() ? "" : joinPath({base_, dj, folder});
    for (const std::string& title : tracks) {
      auto track = std::make_shared<Track>(Track{"", title, playlist->Path, "mp3"});
      track->Metadata.title = title;
      track->Metadata.artists = {"A"};
      track->DurationMs = 1000;
      playlist->Tracks.push_back(track);
    }
    return *playlist;
  }

  struct CrateFile {
    std::string path;
    std::string text;
  };
  std::vector<CrateFile> crateFiles(std::span<const CratePlaylist> crates,
                                    const std::function<bool(const std::string&)>& kept) {
    std::vector<CrateFile> files;
    forEachCrateFile(crates, base_, kept, [&files](const std::string& path, const std::string& text) {
      files.push_back({path, text});
    });
    return files;
  }

  std::string base_ = joinPath({"/lib"});
  const std::string head_ = "#EXTM3U\n" + std::string(kM3u8OwnLine);
  SyncPlan plan_;
};

TEST_F(Crates, FailedTracksFailedPlaylistsAndRemovedFoldersStayOut) {
  Playlist& warm =
      add("zed", "Warm", "Warm", PlaylistOutcome::scanned, {"One", "Two", "Three", "Four"});
  Playlist& shared = add("alex", "Night", "Night", PlaylistOutcome::scanned, {"N1"});
  add("alex", "Night again", "Night", PlaylistOutcome::scanned, {"N2"});
  add("alex", "Broken", "Broken", PlaylistOutcome::failed, {});
  add("alex", "Half", "Broken", PlaylistOutcome::scanned, {"H1"});
  add("alex", "Gone", "Gone", PlaylistOutcome::scanned, {"G1"});
  add("alex", "Hidden", "", PlaylistOutcome::hidden, {});
  // "Two" failed to download; a repeat of "Three" (same file) shares its failure; "N1"
  // could not be checked; "Four" was left for the next run when the video service refused.
  Playlist& repeat = add("zed", "Repeat", "Warm", PlaylistOutcome::scanned, {"Three"});
  const std::vector<RecordedFailure> failures = {
      {warm.Tracks[1].get(), TrackFailure::bothTriesFailed, {}, tools::YtDlpCause::none, {}},
      {warm.Tracks[2].get(), TrackFailure::notMoved, {}, tools::YtDlpCause::none, {}},
      {shared.Tracks[0].get(), TrackFailure::uncheckable, {}, tools::YtDlpCause::none, {}}};
  const std::vector<const Track*> left = {warm.Tracks[3].get()};
  (void)repeat;

  const std::vector<CratePlaylist> crates = cratePlaylists(plan_, failures, left);
  std::vector<std::string> names;
  for (const CratePlaylist& crate : crates) names.push_back(crate.dj + "/" + crate.name);
  // By DJ, then in catalogue order; the failed and the hidden playlist without tracks.
  EXPECT_THAT(names, ElementsAre("alex/Night", "alex/Night again", "alex/Broken", "alex/Half",
                                 "alex/Gone", "alex/Hidden", "zed/Warm", "zed/Repeat"));
  EXPECT_EQ(crates[6].tracks.size(), 1u);
  EXPECT_EQ(crates[6].tracks[0]->Name, "One");
  EXPECT_TRUE(crates[7].tracks.empty());
  EXPECT_TRUE(crates[0].tracks.empty());
  EXPECT_FALSE(crates[3].listable);
  EXPECT_FALSE(crates[2].resolved);
  EXPECT_FALSE(crates[5].resolved);

  const std::string gone = joinPath({base_, "alex", "Gone"});
  const std::vector<CrateFile> files =
      crateFiles(crates, [&gone](const std::string& folder) { return folder != gone; });
  std::vector<std::string> paths;
  for (const CrateFile& file : files) paths.push_back(file.path);
  // One list for the shared folder; none for the folder a failed playlist shares, nor
  // for the removed one; the collection last.
  EXPECT_THAT(paths, ElementsAre(joinPath({base_, "alex", "Night", "Night.m3u8"}),
                                 joinPath({base_, "zed", "Warm", "Warm.m3u8"}),
                                 joinPath({base_, "rekordbox.xml"})));
  EXPECT_EQ(files[0].text, head_ + "#EXTINF:1,A - N2\nN2.mp3\n");
  EXPECT_EQ(files[1].text, head_ + "#EXTINF:1,A - One\nOne.mp3\n");
  const std::string& collection = files[2].text;
  EXPECT_THAT(collection, HasSubstr("<COLLECTION Entries=\"3\">"));  // N2, H1, One
  EXPECT_THAT(collection, HasSubstr("Name=\"Half\""));
  EXPECT_THAT(collection, Not(HasSubstr("Gone")));
  // Never in a collection before: nothing to keep of them.
  EXPECT_THAT(collection, Not(HasSubstr("Name=\"Broken\"")));
  EXPECT_THAT(collection, Not(HasSubstr("Name=\"Hidden\"")));
}

TEST_F(Crates, ATrackInTwoPlaylistsIsOneEntryOfTheCollection) {
  add("alex", "A", "Same", PlaylistOutcome::scanned, {"X", "Y"});
  add("alex", "B", "Same", PlaylistOutcome::scanned, {"Y"});
  const std::vector<CrateFile> files =
      crateFiles(cratePlaylists(plan_, {}), [](const std::string&) { return true; });
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].text, head_ + "#EXTINF:1,A - X\nX.mp3\n#EXTINF:1,A - Y\nY.mp3\n"
                           "#EXTINF:1,A - Y\nY.mp3\n");
  EXPECT_THAT(files[1].text, HasSubstr("<COLLECTION Entries=\"2\">"));
  EXPECT_THAT(files[1].text, HasSubstr("KeyType=\"0\" Entries=\"1\">\n          <TRACK Key=\"2\"/>"));
}

TEST_F(Crates, ARunThatResolvedNothingWritesNothing) {
  add("alex", "Broken", "Broken", PlaylistOutcome::failed, {});
  EXPECT_TRUE(crateFiles(cratePlaylists(plan_, {}), [](const std::string&) { return true; })
                  .empty());
}

// A list that cannot be written is one warning and the others are still written; a
// second write of the same texts changes nothing and says nothing.
TEST_F(Crates, AFileThatCannotBeWrittenIsOneWarningAndUnchangedFilesAreLeftAlone) {
  testing::TempDir dir;
  base_ = dir.path();
  add("alex", "Gone", "Gone", PlaylistOutcome::scanned, {"G1"});  // its folder is missing
  add("alex", "Here", "Here", PlaylistOutcome::scanned, {"H1"});
  ASSERT_TRUE(platform::createDirectories(joinPath({base_, "alex", "Here"})));
  const std::vector<CratePlaylist> crates = cratePlaylists(plan_, {});
  const auto all = [](const std::string&) { return true; };
  const std::string here = joinPath({base_, "alex", "Here", "Here.m3u8"});
  const std::string collection = joinPath({base_, "rekordbox.xml"});
  {
    testing::CapturedLog log;
    writeCrateFiles(crates, base_, all);
    EXPECT_THAT(log.linesWith("WRN cannot write the list for DJ software; the run goes on"),
                ::testing::SizeIs(1));
    EXPECT_THAT(log.linesWith("Gone.m3u8"), ::testing::SizeIs(1));
    EXPECT_THAT(log.linesWith("INF list for DJ software written"), ::testing::SizeIs(2));
  }
  EXPECT_EQ(testing::readFile(here), head_ + "#EXTINF:1,A - H1\nH1.mp3\n");
  EXPECT_THAT(testing::readFile(collection), HasSubstr("<COLLECTION Entries=\"2\">"));
  EXPECT_FALSE(platform::statPath(here + ".part"));
  {
    testing::CapturedLog log;
    writeCrateFiles(crates, base_, [](const std::string& folder) { return folder.ends_with("Here"); });
    // The collection loses the missing folder's playlist; the list is as it was.
    EXPECT_THAT(log.linesWith("written"), ::testing::ElementsAre(HasSubstr("rekordbox.xml")));
  }
  {
    testing::CapturedLog log;
    writeCrateFiles(crates, base_, [](const std::string& folder) { return folder.ends_with("Here"); });
    EXPECT_THAT(log.lines(), ::testing::IsEmpty());
  }
}

// A playlist that failed to resolve (or answered as private) keeps its place in the
// collection, with the entries the collection last held for it under the crew's name,
// while its folder keeps its list.
TEST_F(Crates, APlaylistThatDidNotResolveKeepsItsLastEntriesInItsPlace) {
  testing::TempDir dir;
  base_ = dir.path();
  for (const char* folder : {"Warm", "Night", "Sun"}) {
    ASSERT_TRUE(platform::createDirectories(joinPath({base_, "alex", folder})));
  }
  const auto all = [](const std::string&) { return true; };
  const auto rows = [this](PlaylistOutcome warm, PlaylistOutcome sun) {
    plan_ = SyncPlan{};
    add("alex", "Warm", "Warm", warm, warm == PlaylistOutcome::scanned
                                          ? std::vector<std::string>{"One", "Two & Co"}
                                          : std::vector<std::string>{});
    add("alex", "Night", "Night", PlaylistOutcome::scanned, {"N1"});
    add("alex", "Sun", "Sun", sun, sun == PlaylistOutcome::scanned
                                       ? std::vector<std::string>{"S1"}
                                       : std::vector<std::string>{});
    plan_.playlists[0].catalogueName = "Warm / Up";
    plan_.playlists[2].catalogueName = "Sun";
  };
  rows(PlaylistOutcome::scanned, PlaylistOutcome::scanned);
  writeCrateFiles(cratePlaylists(plan_, {}), base_, all);
  const std::string collection = joinPath({base_, "rekordbox.xml"});
  const std::string before = testing::readFile(collection);
  EXPECT_THAT(before, HasSubstr("<NODE Type=\"1\" Name=\"Warm / Up\" KeyType=\"0\" Entries=\"2\">"));
  const std::string warmList = testing::readFile(joinPath({base_, "alex", "Warm", "Warm.m3u8"}));

  rows(PlaylistOutcome::failed, PlaylistOutcome::hidden);
  writeCrateFiles(cratePlaylists(plan_, {}), base_, all);
  EXPECT_EQ(testing::readFile(collection), before);
  EXPECT_EQ(testing::readFile(joinPath({base_, "alex", "Warm", "Warm.m3u8"})), warmList);
}

}  // namespace
}  // namespace tunevane
