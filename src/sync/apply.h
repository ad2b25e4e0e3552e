// Taking a plan's steps, through effects, in the order a run takes them: folders made,
// every folder tidied, then every download, and at the end the prune.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "services/catalogue/playlist_db.h"

#include "library/run_stop.h"
#include "sync/download_progress.h"
#include "sync/effects.h"
#include "sync/failed_tracks.h"
#include "sync/prune_plan.h"
#include "sync/sync_plan.h"

namespace tunevane {

inline constexpr int kDownloadWorkers = 10;
inline constexpr std::size_t kDownloadQueueCapacity = 1000;

// How many different videos in a row YouTube must answer "Video unavailable. This content
// isn't available." before the run takes it for a blocked session. A search offers what
// YouTube plays, so an unavailable video is rare, and two or three at once happen (an
// artist's uploads taken down together); five different ones with no download ending
// otherwise between them is the session refused. With ten downloads at once a blocked
// session gives five such answers within seconds, and every one after them would be
// refused too and make the block last longer.
inline constexpr std::size_t kBlockedSessionRow = 5;

// Makes each planned folder. A folder that cannot be made fails its playlists, as a
// playlist that could not be resolved: logged, none of its tracks downloaded, its
// folder not tidied.
void makeFolders(SyncPlan& plan, Effects& effects);

// Tidies every planned folder, a few lanes at a time; a folder that could not be listed
// is logged instead. Returns once every folder is done.
void tidyFolders(const SyncPlan& plan, Effects& effects);

// Adds the plan's tracks whose files could not be checked to `failures`.
void recordUncheckable(const SyncPlan& plan, FailureRecord& failures);

// Downloads every planned track with exactly kDownloadWorkers lanes, showing the progress
// in `title`. A failure is logged and recorded, and the next track follows. Once `stop`
// is set, no lane starts another download: the tracks not begun are left for the next
// run. "Video unavailable" for several different videos in a row, YouTube's answer while
// it blocks the session, sets `stop` as a refusal does, and those tracks are left too.
// Returns once every lane has ended.
void downloadTracks(const SyncPlan& plan, Effects& effects, FailureRecord& failures,
                    RunStop* stop, const ProgressTitle& title = {});

// The prune's steps for the library as `plan` leaves it: read from `baseDir`, with the
// folders the plan makes counted as made.
std::vector<PruneStep> planLibraryPrune(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                                        const SyncPlan& plan);

// Takes the prune's steps in order: logs what it reads and keeps, removes the orphans.
void applyPrune(std::span<const PruneStep> steps, Effects& effects);

}  // namespace tunevane
