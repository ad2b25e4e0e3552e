#include "sync/crates.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/path.h"
#include "library/crate_file.h"
#include "log/logger.h"
#include "platform/fs.h"
#include "sync/sync_plan.h"

namespace tunevane {

namespace {

// The folder's own name: the list is named after it.
std::string_view lastElement(std::string_view folder) {
  const std::string_view separators = nativePathStyle() == PathStyle::windows ? "/\\" : "/";
  while (!folder.empty() && separators.find(folder.back()) != std::string_view::npos) {
    folder.remove_suffix(1);
  }
  const std::size_t slash = folder.find_last_of(separators);
  return slash == std::string_view::npos ? folder : folder.substr(slash + 1);
}

// A track's file name and path. Nearly every track lies in its playlist's folder and is
// joined to it without cleaning the folder again (a hundred thousand times per run).
struct TrackFileName {
  std::string name;
  std::string path;
};

TrackFileName fileOf(const Track& track, const std::string& folder, const FolderJoin& join) {
  TrackFileName file{track.FileName(), {}};
  file.path = track.DirName == folder ? join(file.name) : joinPath({track.DirName, file.name});
  return file;
}

// What the lists and the collection say of a track.
CrateTrack crateTrackOf(const Track& track, TrackFileName&& file) {
  const TrackMetadata& metadata = track.Metadata;
  return CrateTrack{.path = std::move(file.path),
                    .fileName = std::move(file.name),
                    .title = metadata.title.empty() ? track.Name : metadata.title,
                    .artists = joinedNames(metadata.artists),
                    .album = metadata.album(),
                    .format = track.Format,
                    .durationMs = track.DurationMs > 0 ? track.DurationMs : -1};
}

}  // namespace

std::vector<CratePlaylist> cratePlaylists(const SyncPlan& plan,
                                          std::span<const RecordedFailure> failures,
                                          std::span<const Track* const> left) {
  // A repeated track shares its file with the one that was downloaded: when that failed,
  // or was left for the next run, neither file is there.
  std::unordered_set<const Track*> failed;
  std::unordered_set<std::string> failedPaths;
  for (const RecordedFailure& failure : failures) {
    if (!failure.track) continue;
    failed.insert(failure.track);
    if (failure.failure != TrackFailure::uncheckable) {
      failedPaths.insert(platform::pathComparisonKey(failure.track->Path()));
    }
  }
  for (const Track* track : left) {
    if (!track) continue;
    failed.insert(track);
    failedPaths.insert(platform::pathComparisonKey(track->Path()));
  }
  std::set<std::string> untouchable;
  for (const ResolvedPlaylist& resolved : plan.playlists) {
    if (resolved.outcome == PlaylistOutcome::failed && !resolved.playlist.Path.empty()) {
      untouchable.insert(platform::pathComparisonKey(resolved.playlist.Path));
    }
  }
  std::vector<std::size_t> order(plan.playlists.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&plan](std::size_t a, std::size_t b) {
    return plan.playlists[a].playlist.Owner < plan.playlists[b].playlist.Owner;
  });

  std::vector<CratePlaylist> crates;
  for (const std::size_t i : order) {
    if (plan.playlists[i].outcome != PlaylistOutcome::scanned) continue;
    const Playlist& playlist = plan.playlists[i].playlist;
    CratePlaylist& crate = crates.emplace_back();
    crate.dj = playlist.Owner;
    crate.name = playlist.Name;
    crate.folder = playlist.Path;
    crate.listable = untouchable.empty() ||
                     !untouchable.contains(platform::pathComparisonKey(playlist.Path));
    crate.tracks.reserve(playlist.Tracks.size());
    for (const std::shared_ptr<Track>& track : playlist.Tracks) {
      if (!track || (!failed.empty() && failed.contains(track.get()))) continue;
      if (!failedPaths.empty() && failedPaths.contains(platform::pathComparisonKey(track->Path()))) {
        continue;
      }
      crate.tracks.push_back(track);
    }
  }
  return crates;
}

void forEachCrateFile(std::span<const CratePlaylist> playlists, const std::string& baseDir,
                      const std::function<bool(const std::string& folder)>& kept,
                      const std::function<void(const std::string& path, const std::string& text)>& use) {
  if (playlists.empty()) return;

  // Lists: one per folder, in the order the folders first appear.
  std::vector<std::string> folders;
  std::unordered_map<std::string, std::vector<const CratePlaylist*>> byFolder;
  std::vector<const CratePlaylist*> inCollection;
  for (const CratePlaylist& playlist : playlists) {
    if (!kept(playlist.folder)) continue;
    inCollection.push_back(&playlist);
    if (!playlist.listable) continue;
    std::string key = platform::pathComparisonKey(playlist.folder);
    auto [at, added] = byFolder.try_emplace(key);
    if (added) folders.push_back(std::move(key));
    at->second.push_back(&playlist);
  }
  for (const std::string& key : folders) {
    const std::vector<const CratePlaylist*>& group = byFolder[key];
    const std::string& folder = group.front()->folder;
    // Named as the system stores the folder's name: "Vibes..." is the folder "Vibes".
    const std::string path = joinPath({folder, storedElementName(lastElement(folder)) + ".m3u8"});
    std::vector<CrateTrack> tracks;
    for (const CratePlaylist* playlist : group) {
      const FolderJoin join(playlist->folder);
      for (const std::shared_ptr<const Track>& track : playlist->tracks) {
        tracks.push_back(crateTrackOf(*track, fileOf(*track, playlist->folder, join)));
      }
    }
    use(path, m3u8ListText(tracks));
  }

  // The collection: every file once, whichever playlists hold it. A first pass numbers
  // the files; the second writes each at its first appearance, so that the tracks of the
  // whole library are never held as CrateTrack at once. The files are told apart by the
  // hash of their path's comparison key, and a hash met again is checked against the key
  // of the file first numbered under it: no key of the library's paths is kept.
  std::size_t count = 0;
  for (const CratePlaylist* playlist : inCollection) count += playlist->tracks.size();
  std::vector<CratePlaylistRef> refs;
  refs.reserve(inCollection.size());
  std::size_t files = 0;
  {
    struct Numbered {
      std::size_t playlist;
      std::size_t track;
    };
    const auto keyOf = [&inCollection](std::size_t p, std::size_t t) {
      const CratePlaylist& playlist = *inCollection[p];
      return platform::pathComparisonKey(
          fileOf(*playlist.tracks[t], playlist.folder, FolderJoin(playlist.folder)).path);
    };
    std::unordered_multimap<std::size_t, Numbered> byHash;
    byHash.reserve(count);
    for (std::size_t p = 0; p < inCollection.size(); ++p) {
      const CratePlaylist* playlist = inCollection[p];
      CratePlaylistRef& ref = refs.emplace_back();
      ref.dj = playlist->dj;
      ref.name = playlist->name;
      ref.tracks.reserve(playlist->tracks.size());
      const FolderJoin join(playlist->folder);
      for (std::size_t t = 0; t < playlist->tracks.size(); ++t) {
        const std::string key =
            platform::pathComparisonKey(fileOf(*playlist->tracks[t], playlist->folder, join).path);
        const std::size_t hash = std::hash<std::string>{}(key);
        std::size_t id = files;
        for (auto [at, end] = byHash.equal_range(hash); at != end; ++at) {
          if (keyOf(at->second.playlist, at->second.track) == key) {
            id = refs[at->second.playlist].tracks[at->second.track];
            break;
          }
        }
        if (id == files) {
          byHash.emplace(hash, Numbered{p, t});
          ++files;
        }
        ref.tracks.push_back(id);
      }
    }
  }
  RekordboxXml xml(files);
  std::size_t next = 0;
  for (std::size_t p = 0; p < inCollection.size(); ++p) {
    const std::vector<std::shared_ptr<const Track>>& tracks = inCollection[p]->tracks;
    const FolderJoin join(inCollection[p]->folder);
    for (std::size_t t = 0; t < tracks.size(); ++t) {
      if (refs[p].tracks[t] != next) continue;
      xml.addTrack(crateTrackOf(*tracks[t], fileOf(*tracks[t], inCollection[p]->folder, join)));
      ++next;
    }
  }
  use(joinPath({baseDir, "rekordbox.xml"}), std::move(xml).finish(refs));
}

void writeCrateFile(const std::string& path, const std::string& text) {
  Result<FileUpdate> updated = updateTextFile(path, text);
  if (!updated) {
    appLogger().warn().err(updated.error()).str("file", path)
        .msg("cannot write the list for DJ software; the run goes on");
  } else if (*updated == FileUpdate::written) {
    appLogger().info().str("file", path).msg("list for DJ software written");
  }
}

}  // namespace tunevane
