// A preview run: everything a run reads, nothing it changes, and a report of what a run
// would download, delete and remove.
#pragma once

#include <map>
#include <mutex>
#include <string>

#include "catalogue/playlist_db.h"
#include "library/playlist_ops.h"
#include "library/run_context.h"
#include "run/playlist_operations.h"

namespace tunevane {

// The playlist operations of a preview. Resolving and checking are the run's own; the
// playlist folder is never made (the context's folder maker is replaced by one that makes
// nothing), tidying is only planned, and a download is refused.
class PreviewOperations final : public PlaylistOperations {
 public:
  explicit PreviewOperations(const RunContext& context);

  Status init(Playlist& playlist) override;
  TrackFile checkFile(const Track& track) override;
  std::vector<TrackFile> checkFiles(const Playlist& playlist) override;
  std::string path(const Track& track) override;
  // Records what tidying would delete in the folder; a folder not made yet holds nothing.
  void pruneExtraLocalTracks(Playlist& playlist,
                             std::span<const Playlist* const> sameFolder) override;
  Status download(Track& track) override;

  // What tidying would delete, by folder (platform::pathComparisonKey of the folder).
  // Read once every tidying has ended.
  const std::map<std::string, TidyPlan>& tidyPlans() const { return tidyPlans_; }

 private:
  RunContext context_;
  std::mutex mutex_;
  std::map<std::string, TidyPlan> tidyPlans_;
};

// Resolves every playlist of `catalogue`, checks every track's file, plans every
// folder's tidying and the orphan prune under the context's base directory, and logs per
// playlist what a run would download and delete, then the folders the prune would
// remove, then the closing line. Changes nothing.
void previewSync(const PlaylistsByDJ& catalogue, const RunContext& context);

}  // namespace tunevane
