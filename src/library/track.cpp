#include "library/track.h"

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/path.h"
#include "library/file_name.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "platform/fs.h"

namespace tunevane {

std::string Track::FileName() const {
  std::string file = sanitizeFileName(Name);
  file += '.';
  file += Format;
  return file;
}

const AlbumData& TrackMetadata::albumOrNone() const {
  static const AlbumData none;
  return albumData ? *albumData : none;
}

std::shared_ptr<const AlbumData> AlbumShelf::shelve(AlbumData&& album) {
  if (album.empty()) return nullptr;
  if (const auto found = albums_.find(album); found != albums_.end()) return *found;
  return *albums_.insert(std::make_shared<const AlbumData>(std::move(album))).first;
}

std::string joinedNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string Track::Path() const { return joinPath({DirName, FileName()}); }

bool Track::ExistsLocally() const { return CheckFile() != TrackFile::missing; }

namespace {

TrackFile fileAnswer(const std::string& path, const Result<platform::EntryKind>& status) {
  if (!status && status.error().is(ErrorKind::missing)) {
    appLogger().debug().msg(
        std::string("track '").append(logtext::oneLine(path)).append("' does not exist"));
    return TrackFile::missing;
  }
  // Anything there, or an entry we cannot query: downloading over it would not help. Say
  // so, or a track whose file can never be checked (a name too long for the file system)
  // would stay missing without a word.
  if (!status) {
    appLogger().warn().err(status.error()).str("path", path)
        .msg("cannot check the track's file; not downloading it");
    return TrackFile::uncheckable;
  }
  return TrackFile::present;
}

}  // namespace

TrackFile Track::CheckFile() const {
  const std::string path = Path();
  return fileAnswer(path, platform::statPath(path));
}

namespace {

// A folder's entries, listed once, stand in for a query of each track file that is
// listed as a file or a folder: a no-op run checks every file of the library, and one
// listing costs what a few queries do. A file that is not listed, a link (its target
// decides) or an entry of another kind is queried as before, so every answer but that of
// a listed entry is the query's own. One query of a listed entry must answer "present"
// before the listing is trusted: in a folder that may be listed but not searched, every
// query fails, and those failures are what the run reports.
class FolderListing {
 public:
  FolderListing(const std::string& folder, const Result<std::vector<platform::DirEntry>>* listed)
      : entries_(listed ? nullptr : new Result<std::vector<platform::DirEntry>>(
                                        platform::listDirectory(folder))),
        view_(listed ? *listed : *entries_) {}

  bool listsFileOrFolder(std::string_view name) const {
    if (!view_) return false;
    const auto at = std::lower_bound(
        view_->begin(), view_->end(), name,
        [](const platform::DirEntry& entry, std::string_view wanted) { return entry.name < wanted; });
    return at != view_->end() && at->name == name &&
           (at->kind == platform::EntryKind::file || at->kind == platform::EntryKind::directory);
  }

  // The answer for a listed entry: the query's, until one query has answered "present".
  TrackFile answerListed(const std::string& path, const platform::FolderStatus& status) {
    if (trusted_) return TrackFile::present;
    const TrackFile answer = fileAnswer(path, status.stat(path));
    trusted_ = answer == TrackFile::present;
    return answer;
  }

 private:
  std::unique_ptr<const Result<std::vector<platform::DirEntry>>> entries_;  // when not given
  const Result<std::vector<platform::DirEntry>>& view_;
  bool trusted_ = false;
};

}  // namespace

std::vector<TrackFile> checkTrackFiles(std::span<const std::shared_ptr<Track>> tracks,
                                       const std::string& folder,
                                       const Result<std::vector<platform::DirEntry>>* listed) {
  const platform::FolderStatus status(folder);
  const FolderJoin inFolder(folder);
  FolderListing listing(folder, listed);
  std::vector<TrackFile> files;
  files.reserve(tracks.size());
  for (const std::shared_ptr<Track>& track : tracks) {
    if (!track) {
      files.push_back(TrackFile::present);
      continue;
    }
    if (track->DirName == folder) {
      const std::string name = track->FileName();
      if (inFolder.keepsAsIs(name)) {
        const std::string path = inFolder.joinKeptAsIs(name);
        files.push_back(listing.listsFileOrFolder(name) ? listing.answerListed(path, status)
                                                        : fileAnswer(path, status.stat(path)));
        continue;
      }
    }
    const std::string path = track->Path();
    files.push_back(fileAnswer(path, status.stat(path)));
  }
  return files;
}

}  // namespace tunevane
