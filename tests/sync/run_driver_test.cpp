#include "sync/run_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/catalogue_rows.h"
#include "support/log_capture.h"

namespace tunevane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using testing::CapturedLog;
using testing::catalogueOf;

// What the stand-in resolves a playlist ID to.
struct PlaylistPlan {
  std::vector<std::string> tracks;
  bool isPrivate = false;
  std::optional<std::string> initError;  // Init fails after filling its folder and tracks
  std::optional<std::string> serviceName;  // the name Init resolves; else "resolved-<ID>"
};

PlaylistPlan ready(std::vector<std::string> tracks) {
  PlaylistPlan plan;
  plan.tracks = std::move(tracks);
  return plan;
}

PlaylistPlan privatePlaylist(std::vector<std::string> tracks) {
  PlaylistPlan plan = ready(std::move(tracks));
  plan.isPrivate = true;
  return plan;
}

PlaylistPlan failingInit(std::vector<std::string> tracks, std::string error) {
  PlaylistPlan plan = ready(std::move(tracks));
  plan.initError = std::move(error);
  return plan;
}

// A stand-in source and effects that record what the driver asks of them.
class RecordingOperations final : public PlaylistSource, public Effects {
 public:
  std::map<std::string, PlaylistPlan> plans;  // by playlist ID
  std::set<std::string> presentTracks;        // track names whose files "exist"
  std::set<std::string> failingDownloads;     // track names whose download fails
  std::map<std::string, ErrorCode> failureKinds;  // the kind of such a failure; else other
  std::set<std::string> uncheckableTracks;    // track names whose files cannot be checked
  std::chrono::milliseconds downloadTime{0};
  // When set, every Init waits until this many Inits have begun: proof that the tasks
  // run at the same time (a task started only after another ended would wait forever).
  int initRendezvous = 0;

  Status resolve(Playlist& playlist) override {
    {
      std::unique_lock lock(mutex_);
      received_.push_back(Received{playlist.ID, playlist.Name, playlist.Owner, playlist.Image,
                                   playlist.Type, playlist.Path, playlist.Tracks.size()});
      ++initsBegun_;
      rendezvous_.notify_all();
      if (initRendezvous > 0 &&
          !rendezvous_.wait_for(lock, 30s, [&] { return initsBegun_ >= initRendezvous; })) {
        rendezvousMissed_ = true;
      }
    }
    const PlaylistPlan plan = plans.at(playlist.ID);
    playlist.Name = plan.serviceName.value_or("resolved-" + playlist.ID);
    playlist.Type = "youtube";
    playlist.Path = "lib/" + playlist.Owner + "/" + playlist.Name;
    for (const std::string& name : plan.tracks) {
      playlist.Tracks.push_back(std::make_shared<Track>(Track{"", name, playlist.Path, "mp3"}));
    }
    if (plan.initError) return fail(*plan.initError);
    if (plan.isPrivate) {
      playlist.Private = true;
      playlist.Path.clear();
    }
    return {};
  }

  FolderHoldings read(const Playlist& playlist) override {
    FolderHoldings holdings;
    for (const std::shared_ptr<Track>& track : playlist.Tracks) {
      std::lock_guard lock(mutex_);
      scannedFolders_.insert(track->DirName);
      holdings.files.push_back(uncheckableTracks.contains(track->Name) ? TrackFile::uncheckable
                               : presentTracks.contains(track->Name)   ? TrackFile::present
                                                                       : TrackFile::missing);
    }
    return holdings;
  }

  static std::string path(const Track& track) { return track.DirName.str() + "/" + track.Name + ".mp3"; }

  Status makeFolder(const std::string& folder) override {
    ADD_FAILURE() << "no folder is missing here: " << folder;
    return {};
  }

  void tidyFolder(const TidyStep& step) override {
    if (activeDownloads_.load() != 0) tidiedDuringDownload_ = true;
    std::lock_guard lock(mutex_);
    tidied_.push_back(step.folder);
    std::set<std::string>& ids = tidiedTogether_[step.folder];
    ids.insert(step.first->ID);
    for (const Playlist* other : step.others) ids.insert(other->ID);
  }

  void removeFolder(const OrphanFolder&) override { ADD_FAILURE() << "the driver prunes nothing"; }
  void writeListFile(const std::string&, const std::string&) override {
    ADD_FAILURE() << "the driver writes no list";
  }

  Status download(Track& track) override {
    const int now = ++activeDownloads_;
    int peak = peakDownloads_.load();
    while (now > peak && !peakDownloads_.compare_exchange_weak(peak, now)) {
    }
    {
      std::lock_guard lock(mutex_);
      downloaded_[path(track)] += 1;
      tidiedBeforeFirstDownload_ = std::min(tidiedBeforeFirstDownload_, tidied_.size());
    }
    if (downloadTime.count() > 0) std::this_thread::sleep_for(downloadTime);
    --activeDownloads_;
    if (failingDownloads.contains(track.Name)) {
      auto kind = failureKinds.find(track.Name);
      return fail("no results found for song: " + track.Name,
                  kind == failureKinds.end() ? ErrorKind::other : kind->second);
    }
    return {};
  }

  struct Received {
    std::string ID, Name, Owner, Image, Type, Path;
    std::size_t tracks;
  };
  std::vector<Received> received() const { return received_; }
  std::set<std::string> scannedFolders() const { return scannedFolders_; }
  std::vector<std::string> tidied() const { return tidied_; }
  // By folder: the IDs of the playlists whose tracks its tidying kept.
  std::map<std::string, std::set<std::string>> tidiedTogether() const { return tidiedTogether_; }
  std::map<std::string, int> downloaded() const { return downloaded_; }
  int peakDownloads() const { return peakDownloads_.load(); }
  bool rendezvousMissed() const { return rendezvousMissed_; }
  bool tidiedDuringDownload() const { return tidiedDuringDownload_; }
  // How many folders had been tidied when the first download began.
  std::size_t tidiedBeforeFirstDownload() const { return tidiedBeforeFirstDownload_; }

 private:
  mutable std::mutex mutex_;
  std::condition_variable rendezvous_;
  int initsBegun_ = 0;
  bool rendezvousMissed_ = false;
  std::vector<Received> received_;
  std::set<std::string> scannedFolders_;
  std::vector<std::string> tidied_;
  std::map<std::string, std::set<std::string>> tidiedTogether_;
  std::map<std::string, int> downloaded_;
  std::atomic<int> activeDownloads_{0};
  std::atomic<int> peakDownloads_{0};
  std::atomic<bool> tidiedDuringDownload_{false};
  std::size_t tidiedBeforeFirstDownload_ = SIZE_MAX;
};

// Runs the driver, giving up loudly instead of hanging the test program.
SyncReport syncWithin(const PlaylistsByDJ& catalogue, RecordingOperations& operations,
                      std::chrono::seconds limit = 120s) {
  std::future<SyncReport> run = std::async(std::launch::async, [&] {
    return syncPlaylists(catalogue, operations, operations);
  });
  if (run.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the run did not finish";
    std::abort();
  }
  return run.get();
}

std::vector<std::string> names(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

TEST(RunDriver, ManyMissingTracksAreEachDownloadedOnceByAtMostTenWorkers) {
  CapturedLog log;
  RecordingOperations operations;
  operations.downloadTime = 1ms;
  constexpr int kPlaylists = 25;
  constexpr int kTracksEach = 100;  // 2500 missing tracks: more than the queue holds
  operations.initRendezvous = kPlaylists;
  std::vector<PlaylistDB> rows;
  for (int p = 0; p < kPlaylists; ++p) {
    const std::string id = "PL" + std::to_string(p);
    rows.push_back({id, "dj" + std::to_string(p % 5), "Playlist " + id, std::nullopt});
    operations.plans[id] = ready(names(id + "-track", kTracksEach));
  }

  const SyncReport report = syncWithin(catalogueOf(rows), operations);

  EXPECT_FALSE(operations.rendezvousMissed()) << "playlist tasks did not all run at once";
  EXPECT_EQ(report.playlistTasks, 25u);
  EXPECT_EQ(report.downloads, 2500u);
  EXPECT_EQ(report.repeated, 0u);
  const auto downloaded = operations.downloaded();
  EXPECT_EQ(downloaded.size(), 2500u);
  EXPECT_TRUE(std::all_of(downloaded.begin(), downloaded.end(),
                          [](const auto& entry) { return entry.second == 1; }));
  EXPECT_EQ(operations.peakDownloads(), kDownloadWorkers);
  EXPECT_EQ(operations.tidied().size(), 25u);
  EXPECT_EQ(operations.tidiedBeforeFirstDownload(), 25u);
  EXPECT_FALSE(operations.tidiedDuringDownload());
  ASSERT_EQ(log.linesWith("Total tracks to download:").size(), 1u);
  EXPECT_THAT(log.linesWith("Total tracks to download:")[0],
              HasSubstr("WRN Total tracks to download: 2500"));
  EXPECT_EQ(log.linesWith("Repeated tracks: 0").size(), 1u);
}

TEST(RunDriver, RepeatedPathInOnePlaylistIsDownloadedOnceAndNamed) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLa"] = ready({"Same Song", "Other", "Same Song"});
  const SyncReport report = syncWithin(catalogueOf({{"PLa", "plumo", "A", std::nullopt}}), operations);

  EXPECT_EQ(report.downloads, 2u);
  EXPECT_EQ(report.repeated, 1u);
  EXPECT_THAT(operations.downloaded(),
              ElementsAre(std::pair<const std::string, int>("lib/plumo/resolved-PLa/Other.mp3", 1),
                          std::pair<const std::string, int>("lib/plumo/resolved-PLa/Same Song.mp3", 1)));
  const auto lines = log.lines();
  auto summary = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("INF Repeated tracks: 1") != std::string::npos;
  });
  ASSERT_NE(summary, lines.end());
  ASSERT_NE(summary + 1, lines.end());
  EXPECT_THAT(*(summary + 1), ::testing::EndsWith(" INF Same Song\n"));
}

// Where the file system ignores letter case, two tracks whose paths differ only in case
// share one file: it is queued once and the other is a repeat, never fetched twice at
// once. Where case tells files apart, both are queued.
TEST(RunDriver, PathsTheFileSystemSeesAsOneAreQueuedOnce) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLa"] = ready({"Halo - Beyonc\xC3\xA9", "Other"});
  operations.plans["PLb"] = ready({"HALO - BEYONC\xC3\x89"});
  for (auto& [id, plan] : operations.plans) plan.serviceName = "Shared";
  const bool caseBlind = platform::pathComparisonKey("a\xC3\xA9") == platform::pathComparisonKey("A\xC3\x89");

  const SyncReport report = syncWithin(
      catalogueOf({{"PLa", "alex", "Shared", std::nullopt}, {"PLb", "alex", "Shared", std::nullopt}}),
      operations);

  EXPECT_EQ(report.downloads, caseBlind ? 2u : 3u);
  EXPECT_EQ(report.repeated, caseBlind ? 1u : 0u);
  EXPECT_EQ(operations.downloaded().size(), caseBlind ? 2u : 3u);
}

TEST(RunDriver, SamePlaylistListedTwiceQueuesEachTrackOnce) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLdup"] = ready({"A", "B", "C"});
  const PlaylistDB row{"PLdup", "plumo", "Dup", std::nullopt};
  const SyncReport report = syncWithin(catalogueOf({row, row}), operations);

  EXPECT_EQ(report.playlistTasks, 2u);
  EXPECT_EQ(report.downloads, 3u);
  EXPECT_EQ(report.repeated, 3u);
  EXPECT_EQ(operations.downloaded().size(), 3u);
  for (const auto& [path, count] : operations.downloaded()) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(log.linesWith("Total tracks to download: 3").size(), 1u);
  EXPECT_EQ(log.linesWith("Repeated tracks: 3").size(), 1u);
  // One folder, tidied once.
  EXPECT_THAT(operations.tidied(), ElementsAre("lib/plumo/resolved-PLdup"));
}

// Two playlists of one DJ that resolve to one folder: the folder is tidied once, keeping
// the tracks of both; a folder that a failed playlist also resolved to is not tidied.
TEST(RunDriver, SharedFolderIsTidiedOnceAgainstEveryPlaylistInIt) {
  CapturedLog log;
  RecordingOperations operations;
  PlaylistPlan first = ready({"A"});
  first.serviceName = "Mix";
  PlaylistPlan second = ready({"B"});
  second.serviceName = "Mix";
  PlaylistPlan elsewhere = ready({"C"});
  elsewhere.serviceName = "Other";
  PlaylistPlan broken = failingInit({"D"}, "listing failed");
  broken.serviceName = "Other";
  operations.plans = {{"PL1", first}, {"PL2", second}, {"PL3", elsewhere}, {"PL4", broken},
                      {"PL5", ready({"E"})}};
  syncWithin(catalogueOf({{"PL1", "plumo", "x", std::nullopt},
                          {"PL2", "plumo", "y", std::nullopt},
                          {"PL3", "plumo", "z", std::nullopt},
                          {"PL4", "plumo", "w", std::nullopt},
                          {"PL5", "plumo", "v", std::nullopt}}),
             operations);

  using Folders = std::map<std::string, std::set<std::string>>;
  EXPECT_EQ(operations.tidiedTogether(),
            (Folders{{"lib/plumo/Mix", {"PL1", "PL2"}}, {"lib/plumo/resolved-PL5", {"PL5"}}}));
  EXPECT_EQ(operations.tidied().size(), 2u);
  EXPECT_EQ(operations.tidiedBeforeFirstDownload(), 2u);
}

TEST(RunDriver, TracksOnDiskAreNotQueuedButTheFolderIsStillTidied) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLa"] = ready({"Here", "There"});
  operations.presentTracks = {"Here", "There"};
  const SyncReport report = syncWithin(catalogueOf({{"PLa", "plumo", "A", std::nullopt}}), operations);
  EXPECT_EQ(report.downloads, 0u);
  EXPECT_THAT(operations.downloaded(), IsEmpty());
  EXPECT_THAT(operations.tidied(), ElementsAre("lib/plumo/resolved-PLa"));
  EXPECT_EQ(log.linesWith("Total tracks to download: 0").size(), 1u);
}

TEST(RunDriver, PrivateAndFailedPlaylistsAreNeitherScannedNorTidied) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLok"] = ready({"One", "Two"});
  operations.plans["PLprivate"] = privatePlaylist({"Hidden"});
  operations.plans["PLfail"] = failingInit({"Partial"}, "error getting inet tracks for playlist PLfail");
  const SyncReport report = syncWithin(
      catalogueOf({{"PLok", "plumo", "Ok", std::string("http://cover")},
                   {"PLprivate", "plumo", "Secret", std::nullopt},
                   {"PLfail", "vane", "Broken", std::nullopt}}),
      operations);

  EXPECT_EQ(report.playlistTasks, 3u);
  EXPECT_THAT(operations.scannedFolders(), ElementsAre("lib/plumo/resolved-PLok"));
  EXPECT_THAT(operations.tidied(), ElementsAre("lib/plumo/resolved-PLok"));
  EXPECT_EQ(operations.downloaded().size(), 2u);

  const auto failed = log.linesWith("Error initializing playlist");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_THAT(failed[0],
              HasSubstr("ERR Error initializing playlist error=\"error getting inet tracks for playlist PLfail\""));
  // The count line follows Init for the ready and the private playlist, with the
  // resolved name; none for the failed one.
  EXPECT_EQ(log.linesWith("DBG Total tracks: 2 playlist=resolved-PLok").size(), 1u);
  EXPECT_EQ(log.linesWith("DBG Total tracks: 1 playlist=resolved-PLprivate").size(), 1u);
  EXPECT_THAT(log.linesWith("resolved-PLfail"), IsEmpty());

  // Each task's record starts with the four fields of its row.
  for (const auto& received : operations.received()) {
    EXPECT_TRUE(received.Type.empty() && received.Path.empty() && received.tracks == 0);
    if (received.ID == "PLok") {
      EXPECT_EQ(received.Name, "Ok");
      EXPECT_EQ(received.Owner, "plumo");
      EXPECT_EQ(received.Image, "http://cover");
    } else {
      EXPECT_EQ(received.Image, "");
    }
  }
}

TEST(RunDriver, DJNameThatCannotBeAFolderLeavesItsRowsOut) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLgood"] = ready({"Fine"});
  operations.plans["PLbad"] = ready({"Escaped"});
  const SyncReport report = syncWithin(
      catalogueOf({{"PLbad", "..", "Up One", std::nullopt},
                   {"PLbad", "a/b", "Nested", std::nullopt},
                   {"PLbad", "a\\b", "Backslash", std::nullopt},
                   {"PLbad", "", "Nameless", std::nullopt},
                   {"PLgood", "plumo", "Good", std::nullopt}}),
      operations);

  EXPECT_EQ(report.skippedRows, 4u);
  EXPECT_EQ(report.playlistTasks, 1u);
  ASSERT_EQ(operations.received().size(), 1u);
  EXPECT_EQ(operations.received()[0].ID, "PLgood");
  EXPECT_THAT(operations.downloaded(), ElementsAre(::testing::Key("lib/plumo/resolved-PLgood/Fine.mp3")));
  const auto skipped = log.linesWith("Skipping playlist: DJ name is not a usable folder name");
  ASSERT_EQ(skipped.size(), 4u);
  EXPECT_EQ(log.linesWith("dj=.. playlist=\"Up One\" playlist_id=PLbad").size(), 1u);
  EXPECT_EQ(log.linesWith("dj=a/b playlist=Nested").size(), 1u);
  EXPECT_EQ(log.linesWith("dj=\"a\\\\b\" playlist=Backslash").size(), 1u);
  EXPECT_EQ(log.linesWith("dj= playlist=Nameless").size(), 1u);
}

// Records what the driver shows as the console title, and when it restores it.
struct RecordedTitle {
  std::mutex mutex;
  std::vector<std::string> shown;
  int restored = 0;
  ProgressTitle title() {
    return {[this](std::string_view text) {
              std::lock_guard lock(mutex);
              EXPECT_EQ(restored, 0) << "shown after the restore";
              shown.emplace_back(text);
            },
            [this] {
              std::lock_guard lock(mutex);
              ++restored;
            }};
  }
};

TEST(RunDriver, FailedDownloadIsLoggedAndTheOthersGoOn) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLa"] = ready(names("t", 30));
  operations.failingDownloads = {"t3", "t17"};
  RecordedTitle title;
  const ProgressTitle progress = title.title();
  const SyncReport report =
      syncPlaylists(catalogueOf({{"PLa", "plumo", "A", std::nullopt}}), operations, operations,
                    nullptr, progress);

  // The title counts every finished download and is put back at the end.
  ASSERT_EQ(title.shown.size(), 31u);
  EXPECT_EQ(title.shown.front(), "Tunevane — 0 of 30 downloaded, 0 failed");
  EXPECT_EQ(title.shown.back(), "Tunevane — 28 of 30 downloaded, 2 failed");
  EXPECT_EQ(title.restored, 1);
  EXPECT_EQ(report.downloads, 30u);
  EXPECT_EQ(operations.downloaded().size(), 30u);
  const auto errors = log.linesWith("Error downloading track");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(log.linesWith("ERR Error downloading track error=\"no results found for song: t3\"").size(), 1u);
}

// Failures from the tasks (a file that cannot be checked) and from the workers come back
// named by their playlists, in catalogue order and by track name within one.
TEST(RunDriver, FailedTracksComeBackNamedAndGroupedByPlaylist) {
  CapturedLog log;
  RecordingOperations operations;
  operations.plans["PLa"] = ready({"Zed", "Alpha", "Fine", "Long"});
  operations.plans["PLb"] = ready({"Moved", "Fine too"});
  operations.failingDownloads = {"Zed", "Alpha", "Moved"};
  operations.failureKinds = {{"Zed", TrackFailure::noSearchResult},
                             {"Alpha", TrackFailure::bothTriesFailed},
                             {"Moved", TrackFailure::notMoved}};
  operations.uncheckableTracks = {"Long"};
  const SyncReport report = syncWithin(catalogueOf({{"PLb", "vane", "B", std::nullopt},
                                                    {"PLa", "plumo", "A", std::nullopt}}),
                                       operations);

  std::vector<std::string> failed;
  for (const FailedTrack& entry : report.failed) {
    failed.push_back(entry.dj + "/" + entry.playlist + "/" + entry.track + ": " +
                     std::string(trackFailureText(entry.failure)));
  }
  // The catalogue is grouped by DJ: plumo's playlist comes first.
  EXPECT_THAT(failed, ElementsAre("plumo/resolved-PLa/Alpha: both tries failed",
                                  "plumo/resolved-PLa/Long: cannot check the file",
                                  "plumo/resolved-PLa/Zed: no search result",
                                  "vane/resolved-PLb/Moved: cannot move into place"));
  // An uncheckable file is not downloaded over.
  EXPECT_EQ(report.downloads, 5u);
}

TEST(RunDriver, EmptyCatalogueReportsZeros) {
  CapturedLog log;
  RecordingOperations operations;
  RecordedTitle title;
  const SyncReport report = syncPlaylists({}, operations, operations, nullptr, title.title());
  EXPECT_THAT(title.shown, IsEmpty());  // nothing to download: the title stays
  EXPECT_EQ(title.restored, 0);
  EXPECT_EQ(report.playlistTasks, 0u);
  EXPECT_EQ(report.downloads, 0u);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[0], HasSubstr("WRN Total tracks to download: 0"));
  EXPECT_THAT(lines[1], HasSubstr("INF Repeated tracks: 0"));
}

}  // namespace
}  // namespace tunevane
