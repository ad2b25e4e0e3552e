// Every change a run makes to the library goes through one of these. A run hands its plan
// the library's own effects; a preview hands the same plan effects that only record, so
// that what a preview announces is what a run does.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/error.h"
#include "library/run_context.h"
#include "library/track.h"
#include "sync/prune_plan.h"
#include "sync/sync_plan.h"

namespace tunevane {

class Effects {
 public:
  virtual ~Effects() = default;

  // Makes a playlist's folder and its parents.
  virtual Status makeFolder(const std::string& folder) = 0;
  // Deletes the junk and the extra files of a folder the tidying reached; reports its own
  // failures. Never while a download writes there.
  virtual void tidyFolder(const TidyStep& step) = 0;
  // Told of every track that will be downloaded, before the first download starts.
  virtual void willDownload(const Track&) {}
  // Brings one missing track into the library. Called from every download lane at once.
  virtual Status download(Track& track) = 0;
  // Removes a playlist folder the catalogue no longer lists; reports its own outcome.
  virtual void removeFolder(const OrphanFolder& orphan) = 0;
  // Brings a list for DJ software up to date with `text`; reports its own outcome.
  virtual void writeListFile(const std::string& path, const std::string& text) = 0;
};

// The effects of a real run, on the library and through the run context's services.
class LibraryEffects final : public Effects {
 public:
  explicit LibraryEffects(const RunContext& context) : context_(context) {}

  Status makeFolder(const std::string& folder) override;
  void tidyFolder(const TidyStep& step) override;
  void willDownload(const Track& track) override;
  Status download(Track& track) override;
  void removeFolder(const OrphanFolder& orphan) override;
  void writeListFile(const std::string& path, const std::string& text) override;

 private:
  const RunContext& context_;
};

// One change as the recording effects saw it.
struct RecordedStep {
  enum class Kind { makeFolder, deleteFile, download, removeFolder, writeList };
  Kind kind = Kind::makeFolder;
  std::string path = {};         // the folder or file
  std::string folder = {};       // a deleted file's folder
  OrphanFolder orphan = {};      // a removed folder, as the prune names it
  const Track* track = nullptr;  // a download's track
};

// The effects of a preview: each change is recorded and reported as done; the library
// and the services are left alone. A list is recorded only where its text would change.
class RecordingEffects final : public Effects {
 public:
  Status makeFolder(const std::string& folder) override;
  void tidyFolder(const TidyStep& step) override;
  Status download(Track& track) override;
  void removeFolder(const OrphanFolder& orphan) override;
  void writeListFile(const std::string& path, const std::string& text) override;

  // Every change recorded, in the order recorded.
  std::vector<RecordedStep> steps() const;

 private:
  void record(RecordedStep step);

  mutable std::mutex mutex_;
  std::vector<RecordedStep> steps_;
};

}  // namespace tunevane
