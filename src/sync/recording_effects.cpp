/*
 * Turns each effect of a run into a step appended to one mutex-guarded list and answers success
 * without changing the library, so the calling code carries on as if the work were done.
 */
#include "library/crate_file.h"
#include "sync/effects.h"

namespace tunevane {

Status RecordingEffects::makeFolder(const std::string& folder) {
  record({.kind = RecordedStep::Kind::makeFolder, .path = folder});
  return {};
}

void RecordingEffects::tidyFolder(const TidyStep& step) {
  for (const std::vector<std::string>* files : {&step.deletions.junk, &step.deletions.extra}) {
    for (const std::string& file : *files) {
      record({.kind = RecordedStep::Kind::deleteFile, .path = file, .folder = step.folder});
    }
  }
}

Status RecordingEffects::download(Track& track) {
  // The step points at the caller's track, which must therefore outlive the use of the recorded
  // steps.
  record({.kind = RecordedStep::Kind::download, .path = track.Path(), .track = &track});
  return {};
}

void RecordingEffects::removeFolder(const OrphanFolder& orphan) {
  record({.kind = RecordedStep::Kind::removeFolder, .path = orphan.path, .orphan = orphan});
}

void RecordingEffects::writeListFile(const std::string& path, const std::string& text) {
  // A file that already holds this text needs no rewrite, so no step is recorded.
  if (!holdsText(path, text)) record({.kind = RecordedStep::Kind::writeList, .path = path});
}

std::vector<RecordedStep> RecordingEffects::steps() const {
  std::lock_guard lock(mutex_);
  return steps_;
}

void RecordingEffects::record(RecordedStep step) {
  std::lock_guard lock(mutex_);
  steps_.push_back(std::move(step));
}

}  // namespace tunevane
