// The plan and the prune's steps are decided from values alone: these tables need no
// folder and no service.
#include "sync/sync_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "support/catalogue_rows.h"
#include "support/log_capture.h"
#include "sync/apply.h"
#include "sync/effects.h"
#include "sync/prune_plan.h"
#include "services/youtube/ytdlp_failure.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using testing::CapturedLog;
using testing::catalogueOf;

using platform::DirEntry;
using platform::EntryKind;

// Both the paths the tests build and the base handed to planPrune come from this one value, so
// expected and planned paths share the same root.
const std::string kBase = joinPath({"/lib"});

// An empty `file` gives the folder itself: ("plumo", "Mix") joins /lib, plumo and Mix, and adding
// "x.part" gives the path of that file inside it.
std::string at(const std::string& dj, const std::string& folder, const std::string& file = "") {
  return file.empty() ? joinPath({kBase, dj, folder}) : joinPath({kBase, dj, folder, file});
}

// A resolved playlist `id` of `dj` in `folder`, with one track per entry of `tracks`:
// "name" is missing, "name=" is present, "name?" cannot be checked.
ResolvedPlaylist resolved(const std::string& id, const std::string& dj, const std::string& folder,
                          const std::vector<std::string>& tracks,
                          std::vector<DirEntry> entries = {},
                          PlaylistOutcome outcome = PlaylistOutcome::scanned) {
  ResolvedPlaylist result;
  result.outcome = outcome;
  result.playlist.ID = id;
  result.playlist.Owner = dj;
  result.playlist.Name = folder;
  // The path depends on `dj` and `folder` alone, so two playlists given the same pair share one
  // folder. The tests on shared folders and repeated tracks rely on this.
  result.playlist.Path = folder.empty() ? "" : at(dj, folder);
  // The name is a copy because its mark is cut off below; the caller's list stays as it was.
  for (std::string name : tracks) {
    TrackFile file = TrackFile::missing;
    if (name.ends_with("=")) file = TrackFile::present;
    if (name.ends_with("?")) file = TrackFile::uncheckable;
    // Exactly one character goes, and only when a mark was found: "B=" becomes a present track
    // "B", while "A" stays whole and missing. A title that really ends in "=" or "?" cannot be
    // expressed here.
    if (file != TrackFile::missing) name.pop_back();
    result.playlist.Tracks.push_back(
        std::make_shared<Track>(Track{"", name, result.playlist.Path, "mp3"}));
    // Pushed in step with Tracks, so that files[i] speaks of Tracks[i]. Both must grow together.
    result.holdings.files.push_back(file);
  }
  // Without `entries` this is a listing that succeeded and found nothing, which is different from
  // a listing that failed.
  result.holdings.entries = std::move(entries);
  return result;
}

// Sets the flag and a listing error of kind `missing` together, so the two agree. A folder that
// exists but cannot be read has an error of another kind and leaves the flag alone.
ResolvedPlaylist missingFolder(ResolvedPlaylist playlist) {
  playlist.holdings.folderMissing = true;
  playlist.holdings.entries = std::unexpected(Error("no such folder", ErrorKind::missing));
  return playlist;
}

// Keeps the order of the steps, so an ElementsAre over the result checks the sequence as well as
// the names.
std::vector<std::string> names(const std::vector<TrackStep>& steps) {
  std::vector<std::string> out;
  for (const TrackStep& step : steps) out.push_back(step.track->Name);
  return out;
}

DirEntry file(const std::string& name) { return {name, EntryKind::file}; }
DirEntry folder(const std::string& name) { return {name, EntryKind::directory}; }

TEST(SyncPlan, EachMissingPathIsDownloadedOnceAndEveryOtherTrackIsLeftAlone) {
  std::vector<ResolvedPlaylist> playlists;
  // The second "A" has the same path as the first, so it becomes a repeat and not a second
  // download. "B" is present and appears in no list; "C" goes to the uncheckable ones.
  playlists.push_back(resolved("PL1", "plumo", "Mix", {"A", "B=", "C?", "A"}));
  playlists.push_back(resolved("PL2", "plumo", "Mix", {"B", "D"}));
  // The hidden and the failed playlist each bring a missing track, yet neither "E" nor "F" may
  // show up among the downloads.
  playlists.push_back(resolved("PL3", "vane", "Hidden", {"E"}, {}, PlaylistOutcome::hidden));
  playlists.push_back(resolved("PL4", "vane", "Broken", {"F"}, {}, PlaylistOutcome::failed));

  const SyncPlan plan = planSync(std::move(playlists), 2);

  EXPECT_EQ(plan.skippedRows, 2u);
  // PL2's "B" is missing in its own listing's eyes, though PL1 found the same file there:
  // each playlist's own check decides.
  EXPECT_THAT(names(plan.downloads), ElementsAre("A", "B", "D"));
  EXPECT_THAT(names(plan.repeated), ElementsAre("A"));
  EXPECT_THAT(names(plan.uncheckable), ElementsAre("C"));
  // `playlist` is a position in the list given to planSync: "D" is the third download and belongs
  // to PL2, at index 1.
  EXPECT_EQ(plan.downloads[2].playlist, 1u);
  EXPECT_THAT(plan.folders, IsEmpty());
}

// Which folders are made, which are tidied and against which playlists, and what goes.
TEST(SyncPlan, FoldersAreMadeOrTidiedOnceEachAndAFailedPlaylistsFolderIsLeftAsItIs) {
  std::vector<ResolvedPlaylist> playlists;
  // Only PL1 carries the entries of the shared folder. A.mp3 is its own track and B.mp3 is PL2's,
  // so both stay; old.mp3 is extra and x.part is junk. The text file and the directory named like
  // a track are in neither list.
  playlists.push_back(resolved("PL1", "plumo", "Mix", {"A="},
                               {file("A.mp3"), file("B.mp3"), file("old.mp3"), file("x.part"),
                                file("notes.txt"), folder("sub.mp3")}));
  playlists.push_back(resolved("PL2", "plumo", "Mix", {"B="}));
  // Two playlists share one missing folder: it must be made once, in a step that names both, and
  // each still gets its own download.
  playlists.push_back(missingFolder(resolved("PL3", "plumo", "New", {"N"})));
  playlists.push_back(missingFolder(resolved("PL4", "plumo", "New", {"M"})));
  // PL5 resolved but PL6, in the same folder, failed, so what PL6 wants there is unknown. The
  // folder must therefore get no tidy step, even with stray.wav in it.
  playlists.push_back(resolved("PL5", "vane", "Shared", {"S="}, {file("stray.wav")}));
  playlists.push_back(resolved("PL6", "vane", "Shared", {}, {}, PlaylistOutcome::failed));
  // The folder exists but its listing failed, so `folderMissing` stays unset: it belongs with the
  // tidy steps and not with the folders to make.
  ResolvedPlaylist unreadable = resolved("PL7", "vane", "Locked", {"L="});
  unreadable.holdings.entries = std::unexpected(Error("permission denied"));
  playlists.push_back(std::move(unreadable));

  const SyncPlan plan = planSync(std::move(playlists), 0);

  ASSERT_EQ(plan.folders.size(), 1u);
  EXPECT_EQ(plan.folders[0].folder, at("plumo", "New"));
  EXPECT_THAT(plan.folders[0].playlists, ElementsAre(2u, 3u));
  // Collects `first` and `others` into one set per folder, so the check does not depend on which
  // playlist a step names first.
  std::map<std::string, std::set<std::string>> tidied;
  for (const TidyStep& step : plan.tidying) {
    std::set<std::string>& ids = tidied[step.folder];
    ids.insert(step.first->ID);
    for (const Playlist* other : step.others) ids.insert(other->ID);
  }
  EXPECT_EQ(tidied, (std::map<std::string, std::set<std::string>>{
                        {at("plumo", "Mix"), {"PL1", "PL2"}}, {at("vane", "Locked"), {"PL7"}}}));
  // The order of the tidy steps is not fixed here. With the two folders checked above, a step that
  // is not at the front is at the back.
  const TidyStep& mix = plan.tidying.front().folder == at("plumo", "Mix") ? plan.tidying.front()
                                                                          : plan.tidying.back();
  EXPECT_THAT(mix.deletions.junk, ElementsAre(at("plumo", "Mix", "x.part")));
  EXPECT_THAT(mix.deletions.extra, ElementsAre(at("plumo", "Mix", "old.mp3")));
  const TidyStep& locked = plan.tidying.front().folder == at("vane", "Locked") ? plan.tidying.front()
                                                                               : plan.tidying.back();
  // An unreadable folder still has a step, which carries the error. Nothing may be deleted on the
  // strength of a listing that was never obtained.
  ASSERT_TRUE(locked.listingError.has_value());
  EXPECT_THAT(locked.deletions.extra, IsEmpty());
  EXPECT_THAT(names(plan.downloads), ElementsAre("N", "M"));
  // The steps hold what planning took from the listings, which are not kept for the run.
  ASSERT_TRUE(plan.playlists[0].holdings.entries);
  // The listing is emptied but still counts as a success, while PL7's below keeps its error, so
  // the two remain distinguishable after planning.
  EXPECT_THAT(*plan.playlists[0].holdings.entries, IsEmpty());
  EXPECT_THAT(plan.playlists[0].holdings.files, IsEmpty());
  EXPECT_FALSE(plan.playlists[6].holdings.entries);
}

// Effects that fail to make any folder and record the rest.
class NoFolders final : public Effects {
 public:
  Status makeFolder(const std::string& folder) override {
    return std::unexpected(Error("cannot make " + folder));
  }
  void tidyFolder(const TidyStep& step) override { tidied.push_back(step.folder); }
  // Records the name and succeeds, so `downloaded` shows exactly which tracks were attempted.
  Status download(Track& track) override {
    downloaded.push_back(track.Name);
    return {};
  }
  void removeFolder(const OrphanFolder&) override {}
  void writeListFile(const std::string&, const std::string&) override {}
  std::vector<std::string> tidied, downloaded;
};

TEST(SyncPlan, AFolderThatCannotBeMadeFailsItsPlaylistsAndNoneOfTheirTracksIsFetched) {
  CapturedLog log;
  std::vector<ResolvedPlaylist> playlists;
  playlists.push_back(missingFolder(resolved("PL1", "plumo", "New", {"N", "O"})));
  // This playlist's folder is not missing, so "P" shows that the failure stays with the playlist
  // whose folder could not be made.
  playlists.push_back(resolved("PL2", "plumo", "Old", {"P"}));
  SyncPlan plan = planSync(std::move(playlists), 0);
  NoFolders effects;

  // Has to come before the downloads: it marks the playlist as failed in the plan, which is why
  // the plan is not const, and "N" and "O" are then passed over.
  makeFolders(plan, effects);
  FailureRecord failures;
  downloadTracks(plan, effects, failures, nullptr);

  EXPECT_EQ(plan.playlists[0].outcome, PlaylistOutcome::failed);
  EXPECT_THAT(effects.downloaded, ElementsAre("P"));
  EXPECT_THAT(log.linesWith("ERR error creating playlist directory " + at("plumo", "New")),
              ElementsAre(::testing::HasSubstr("error=\"cannot make")));
  EXPECT_EQ(log.linesWith("ERR Error initializing playlist").size(), 1u);
}

TEST(SyncPlan, OnceTheRunIsStoppedNoDownloadStartsAndEveryTrackIsLeft) {
  std::vector<ResolvedPlaylist> playlists;
  playlists.push_back(resolved("PL1", "plumo", "Mix", {"A", "B", "C"}));
  const SyncPlan plan = planSync(std::move(playlists), 0);
  NoFolders effects;
  RunStop stop;
  // Stopped before the first download, so all three tracks must end up as left and none as failed.
  stop.stop(tools::YtDlpCause::botCheck, "ERROR: Sign in to confirm you're not a bot");
  FailureRecord failures;

  downloadTracks(plan, effects, failures, &stop);

  EXPECT_THAT(effects.downloaded, IsEmpty());
  EXPECT_EQ(failures.takeLeft().size(), 3u);
  EXPECT_THAT(failures.take(), IsEmpty());
}

// Effects whose every download YouTube answers with `answer`; each track's video is its
// name's, or one for all with `oneVideo`.
class Unavailable final : public Effects {
 public:
  Unavailable(std::string answer, bool oneVideo) : answer_(std::move(answer)), oneVideo_(oneVideo) {}
  Status makeFolder(const std::string&) override { return {}; }
  void tidyFolder(const TidyStep&) override {}
  Status download(Track& track) override {
    // The URL is set before the failure is returned because it tells one video from another. With
    // `oneVideo` all tracks share one address, which is the sole difference between the second and
    // third cases below.
    track.URL = "https://www.youtube.com/watch?v=" + (oneVideo_ ? std::string("same") : track.Name);
    return std::unexpected(tools::ytDlpFailure(Error("yt-dlp: exit status 1"), answer_));
  }
  void removeFolder(const OrphanFolder&) override {}
  void writeListFile(const std::string&, const std::string&) override {}

 private:
  std::string answer_;
  bool oneVideo_;
};

// "Video unavailable. This content isn't available." for several different videos in a
// row is YouTube blocking the session: the run stops as at a refusal, and those tracks and
// the rest are left for the next run. One video answering so again and again, or videos
// unavailable for reasons of their own, are failed tracks.
TEST(SyncPlan, VideoUnavailableForSeveralVideosInARowStopsTheRun) {
  struct Case {
    const char* what;
    std::string answer;
    bool oneVideo;
    bool stops;
  };
  // The first two answers differ only in the apostrophe, U+2019 against the plain one, and both
  // must be recognised. The last comes from different videos but gives a reason of its own, so it
  // must not stop the run.
  const std::vector<Case> cases = {
      {"blocked session", "ERROR: [youtube] x: Video unavailable. This content isn\u2019t available.",
       false, true},
      {"plain apostrophe", "ERROR: [youtube] x: Video unavailable. This content isn't available.",
       false, true},
      {"one video, tried again and again",
       "ERROR: [youtube] x: Video unavailable. This content isn't available.", true, false},
      {"removed videos", "ERROR: [youtube] x: Video unavailable. This video has been removed by the uploader",
       false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> tracks;
    // The list has to be longer than the row of answers that stops a run; otherwise the first two
    // cases would never reach the stop.
    for (int n = 0; n < 40; ++n) tracks.push_back("T" + std::to_string(n));
    std::vector<ResolvedPlaylist> playlists;
    playlists.push_back(resolved("PL1", "plumo", "Mix", tracks));
    const SyncPlan plan = planSync(std::move(playlists), 0);
    Unavailable effects(c.answer, c.oneVideo);
    // The stop, the failures and the log are new for each case, so a stop in one cannot carry over
    // into the next.
    RunStop stop;
    FailureRecord failures;
    CapturedLog log;

    downloadTracks(plan, effects, failures, &stop);

    EXPECT_EQ(stop.stopped(), c.stops);
    const std::size_t failed = failures.take().size();
    const std::size_t left = failures.takeLeft().size();
    // No track may be lost or counted twice: failed and left together make 40 in every case.
    EXPECT_EQ(failed + left, tracks.size());
    if (c.stops) {
      EXPECT_EQ(stop.cause(), tools::YtDlpCause::blockedSession);
      EXPECT_EQ(stop.errorLine(), c.answer);
      // The tracks tried before the stop was recognised must be left too, not just those never
      // started.
      EXPECT_EQ(failed, 0u);
    } else {
      EXPECT_EQ(failed, tracks.size());
      EXPECT_EQ(log.linesWith("ERR Error downloading track").size(), tracks.size());
    }
  }
}

struct PruneCase {
  const char* what;
  LibraryListing listing;
  std::vector<std::string> expected;  // "<kind> <dj>/<name>"
};

std::string describe(const PruneStep& step) {
  // Indexed by the number of the step's kind, so the order must match that enumeration; a kind
  // added or moved there needs the same change here.
  static const char* const kinds[] = {"unreadable-base", "unreadable-dj", "unknown-dj", "keep",
                                      "remove"};
  // Parts that a step does not have print as nothing: an unreadable base gives "unreadable-base /"
  // and an unknown DJ "unknown-dj stranger/".
  return std::string(kinds[static_cast<int>(step.kind)]) + " " + step.folder.dj + "/" +
         step.folder.name;
}

// The base is a listing that succeeded, while each DJ's value is a Result and may hold an error.
// An unreadable base has to be set by hand.
LibraryListing listingOf(std::vector<DirEntry> base,
                         std::map<std::string, Result<std::vector<DirEntry>>> djs) {
  LibraryListing listing;
  listing.base = std::move(base);
  listing.djFolders = std::move(djs);
  return listing;
}

TEST(PrunePlan, StepsFollowTheListingInOrderAndRemoveOnlyUnlistedFoldersOfKnownDJs) {
  const PlaylistsByDJ catalogue = catalogueOf({{"PLa", "plumo", "Deep", std::nullopt},
                                               {"PLb", "vane", "Peak", std::nullopt}});
  LibraryListing unreadableBase;
  unreadableBase.base = std::unexpected(Error("denied"));
  // In the first case "stranger" has no playlist in the catalogue, so it is reported and nothing
  // in it is removed. The plain files give no step, and neither does "Peak", which is in the
  // catalogue but is not listed as a directory. In the second, plumo's error costs only plumo its
  // steps, and vane's "Old" is still removed.
  const PruneCase cases[] = {
      {"orphans and kept folders",
       listingOf({folder("plumo"), folder("stranger"), file("notes.txt"), folder("vane")},
                 {{"plumo", std::vector<DirEntry>{folder("Deep"), folder("Gone"), file("x.mp3")}},
                  {"vane", std::vector<DirEntry>{{"Peak", EntryKind::other}, folder("Old")}}}),
       {"keep plumo/Deep", "remove plumo/Gone", "unknown-dj stranger/", "remove vane/Old"}},
      {"a DJ folder that cannot be read is passed over",
       listingOf({folder("plumo"), folder("vane")},
                 {{"plumo", std::unexpected(Error("denied"))},
                  {"vane", std::vector<DirEntry>{folder("Old")}}}),
       {"unreadable-dj plumo/", "remove vane/Old"}},
      {"an unreadable base ends the prune", unreadableBase, {"unreadable-base /"}},
  };
  for (const PruneCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> steps;
    for (const PruneStep& step : planPrune(catalogue, kBase, c.listing, PathStyle::posix)) {
      steps.push_back(describe(step));
    }
    // Compares whole vectors, so the steps must also come in the order of the base listing.
    EXPECT_EQ(steps, c.expected);
  }
}

// A folder the plan makes counts as made: a preview of a library that does not have it
// yet plans the prune a run would take after making it.
TEST(PrunePlan, PlannedFoldersCountAsMade) {
  const PlaylistsByDJ catalogue = catalogueOf({{"PLa", "plumo", "Deep", std::nullopt}});
  // Starts with no DJ folder at all, so adding a planned folder must also make "plumo" itself
  // appear in the listing.
  LibraryListing listing = listingOf({}, {});
  addPlannedFolder(listing, "plumo", "Deep", PathStyle::posix);
  // Not in the catalogue, so it is planned for removal like a folder found on disk.
  addPlannedFolder(listing, "plumo", "Stray", PathStyle::posix);
  addPlannedFolder(listing, "plumo", "Deep", PathStyle::posix);  // once only
  std::vector<std::string> steps;
  for (const PruneStep& step : planPrune(catalogue, kBase, listing, PathStyle::posix)) {
    steps.push_back(describe(step));
  }
  EXPECT_THAT(steps, ElementsAre("keep plumo/Deep", "remove plumo/Stray"));
}

}  // namespace
}  // namespace tunevane
