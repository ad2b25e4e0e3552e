#include "library/cover_cache.h"
#include "library/playlist_ops.h"
#include "library/track_download.h"
#include "library/track_tagging.h"
#include "platform/fs.h"
#include "sync/crates.h"
#include "sync/effects.h"

namespace tunevane {

Status LibraryEffects::makeFolder(const std::string& folder) {
  return platform::createDirectories(folder);
}

void LibraryEffects::tidyFolder(const TidyStep& step) {
  if (step.first) applyTidy(*step.first, step.deletions);
}

// The album's cover stays in memory while a track of the album is still to be downloaded,
// and no longer.
void LibraryEffects::willDownload(const Track& track) {
  if (const std::string url = coverUrlFor(track, context_); !url.empty()) {
    context_.covers->expect(url);
  }
}

Status LibraryEffects::download(Track& track) {
  Status downloaded = Download(track, context_);
  if (const std::string url = coverUrlFor(track, context_); !url.empty()) {
    context_.covers->release(url);
  }
  return downloaded;
}

void LibraryEffects::removeFolder(const OrphanFolder& orphan) { removeOrphanFolder(orphan); }

void LibraryEffects::writeListFile(const std::string& path, const std::string& text) {
  writeCrateFile(path, text);
}

}  // namespace tunevane
