#include "sync/crates.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <string_view>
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
    const ResolvedPlaylist& resolved = plan.playlists[i];
    const Playlist& playlist = resolved.playlist;
    CratePlaylist& crate = crates.emplace_back();
    crate.dj = playlist.Owner;
    crate.name = resolved.catalogueName.empty() ? playlist.Name : resolved.catalogueName;
    crate.folder = playlist.Path;
    // Failed, or answered as private (a passing 404 reads so): the folder and its list
    // stay, so the collection keeps what it held for it.
    if (resolved.outcome != PlaylistOutcome::scanned) {
      crate.resolved = false;
      crate.listable = false;
      continue;
    }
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

namespace {

enum class NameHolder { nothing, own, other, unreadable };

using OwnTest = std::function<bool(std::string_view head)>;

// What stands at `path`: nothing, a file of this program's (judged by its first
// `headSize` bytes), another file, or one that cannot be read.
NameHolder holderOf(const std::string& path, std::size_t headSize, const OwnTest& isOwn,
                    std::optional<Error>& why) {
  Result<std::string> head = platform::readFileStart(path, headSize);
  if (!head) {
    if (head.error().is(ErrorKind::missing)) return NameHolder::nothing;
    why = head.error();
    return NameHolder::unreadable;
  }
  return isOwn(*head) ? NameHolder::own : NameHolder::other;
}

// Where this program's file goes: `path`, unless a file of the DJ's holds it (a rekordbox
// export, a list ordered by hand), which is never replaced; then `beside`. Nowhere when
// neither name is free of the DJ's files, or the file there cannot be read to tell.
std::optional<std::string> ownPathFor(const std::string& path, const std::string& beside,
                                      std::size_t headSize, const OwnTest& isOwn) {
  std::optional<Error> why;
  const NameHolder holder = holderOf(path, headSize, isOwn, why);
  if (holder == NameHolder::nothing || holder == NameHolder::own) return path;
  if (holder == NameHolder::other) {
    const NameHolder besideHolder = holderOf(beside, headSize, isOwn, why);
    if (besideHolder == NameHolder::nothing || besideHolder == NameHolder::own) {
      appLogger().warn().str("file", path).str("written", beside)
          .msg("a file of your own has this name: it is kept, and this program's is "
               "written beside it");
      return beside;
    }
    if (besideHolder == NameHolder::other) {
      appLogger().warn().str("file", path).str("beside", beside)
          .msg("files of your own have both names: they are kept, and this program's is "
               "not written");
      return std::nullopt;
    }
  }
  appLogger().warn().err(why ? &*why : nullptr).str("file", path)
      .msg("cannot write the list for DJ software; the run goes on");
  return std::nullopt;
}

// "<folder>/<name> (Tunevane).<extension>" for "<folder>/<name>.<extension>".
std::string besideName(const std::string& folder, std::string_view name,
                       std::string_view extension) {
  return joinPath(
      {folder, std::string(name) + std::string(kOwnCrateSuffix) + std::string(extension)});
}

// How big a collection is read back: far beyond a library of a hundred thousand tracks.
constexpr std::size_t kCollectionReadLimit = std::size_t{1} << 30;

// The entries the collection at `path` holds for each playlist of `playlists` that did
// not resolve, by position in `playlists`. Playlists are matched by DJ and name, the
// n-th of a name with the n-th of it.
std::vector<std::vector<CrateTrack>> keptEntries(
    std::span<const CratePlaylist* const> playlists, const std::string& path) {
  std::vector<std::vector<CrateTrack>> kept(playlists.size());
  if (std::none_of(playlists.begin(), playlists.end(),
                   [](const CratePlaylist* playlist) { return !playlist->resolved; })) {
    return kept;
  }
  Result<std::string> text = platform::readFileStart(path, kCollectionReadLimit);
  if (!text) return kept;
  std::optional<CrateCollection> last = readRekordboxXml(*text);
  text->clear();
  if (!last) return kept;
  std::map<std::pair<std::string, std::string>, std::vector<const CratePlaylistRef*>> byName;
  for (const CratePlaylistRef& playlist : last->playlists) {
    byName[{playlist.dj, playlist.name}].push_back(&playlist);
  }
  std::map<std::pair<std::string, std::string>, std::size_t> taken;
  for (std::size_t p = 0; p < playlists.size(); ++p) {
    const std::pair<std::string, std::string> key{playlists[p]->dj, playlists[p]->name};
    const std::size_t nth = taken[key]++;
    if (playlists[p]->resolved) continue;
    const auto found = byName.find(key);
    if (found == byName.end() || nth >= found->second.size()) continue;
    for (const std::size_t track : found->second[nth]->tracks) {
      kept[p].push_back(last->tracks[track]);
    }
  }
  return kept;
}

}  // namespace

void forEachCrateFile(std::span<const CratePlaylist> playlists, const std::string& baseDir,
                      const std::function<bool(const std::string& folder)>& kept,
                      const std::function<void(const std::string& path, const std::string& text)>& use) {
  if (std::none_of(playlists.begin(), playlists.end(),
                   [](const CratePlaylist& playlist) { return playlist.resolved; })) {
    return;
  }

  // Lists: one per folder, in the order the folders first appear.
  std::vector<std::string> folders;
  std::unordered_map<std::string, std::vector<const CratePlaylist*>> byFolder;
  std::vector<const CratePlaylist*> inCollection;
  for (const CratePlaylist& playlist : playlists) {
    if (!playlist.resolved) {
      inCollection.push_back(&playlist);
      continue;
    }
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
    std::vector<CrateTrack> tracks;
    for (const CratePlaylist* playlist : group) {
      const FolderJoin join(playlist->folder);
      for (const std::shared_ptr<const Track>& track : playlist->tracks) {
        tracks.push_back(crateTrackOf(*track, fileOf(*track, playlist->folder, join)));
      }
    }
    const std::string text = m3u8ListText(tracks);
    // A list an earlier version wrote has no marker line: it is taken for this program's
    // when it holds exactly what it would hold now.
    std::string unmarked = text;
    unmarked.erase(std::string_view("#EXTM3U\n").size(), kM3u8OwnLine.size());
    // Named as the system stores the folder's name: "Vibes..." is the folder "Vibes".
    const std::string name = storedElementName(lastElement(folder));
    const std::optional<std::string> path = ownPathFor(
        joinPath({folder, name + ".m3u8"}), besideName(folder, name, ".m3u8"),
        std::max<std::size_t>(256, unmarked.size() + 1),
        [&unmarked](std::string_view head) { return isOwnM3u8List(head) || head == unmarked; });
    if (path) use(*path, text);
  }

  const std::optional<std::string> collectionPath =
      ownPathFor(joinPath({baseDir, "rekordbox.xml"}), besideName(baseDir, "rekordbox", ".xml"),
                 256, [](std::string_view head) { return isOwnRekordboxXml(head); });
  if (!collectionPath) return;
  const std::vector<std::vector<CrateTrack>> keptTracks = keptEntries(inCollection, *collectionPath);
  // A playlist's tracks, whether this run's or kept from the last collection.
  const auto trackCount = [&](std::size_t p) {
    return inCollection[p]->resolved ? inCollection[p]->tracks.size() : keptTracks[p].size();
  };
  const auto crateTrackAt = [&](std::size_t p, std::size_t t, const FolderJoin& join) {
    const CratePlaylist& playlist = *inCollection[p];
    if (!playlist.resolved) return keptTracks[p][t];
    return crateTrackOf(*playlist.tracks[t], fileOf(*playlist.tracks[t], playlist.folder, join));
  };
  const auto pathAt = [&](std::size_t p, std::size_t t, const FolderJoin& join) {
    const CratePlaylist& playlist = *inCollection[p];
    if (!playlist.resolved) return keptTracks[p][t].path;
    return fileOf(*playlist.tracks[t], playlist.folder, join).path;
  };

  // The collection: every file once, whichever playlists hold it. A first pass numbers
  // the files; the second writes each at its first appearance, so that the tracks of the
  // whole library are never held as CrateTrack at once. The files are told apart by the
  // hash of their path's comparison key, and a hash met again is checked against the key
  // of the file first numbered under it: no key of the library's paths is kept.
  std::size_t count = 0;
  for (std::size_t p = 0; p < inCollection.size(); ++p) count += trackCount(p);
  std::vector<CratePlaylistRef> refs;
  refs.reserve(inCollection.size());
  std::size_t files = 0;
  {
    struct Numbered {
      std::size_t playlist;
      std::size_t track;
    };
    const auto keyOf = [&](std::size_t p, std::size_t t) {
      return platform::pathComparisonKey(pathAt(p, t, FolderJoin(inCollection[p]->folder)));
    };
    std::unordered_multimap<std::size_t, Numbered> byHash;
    byHash.reserve(count);
    for (std::size_t p = 0; p < inCollection.size(); ++p) {
      const CratePlaylist* playlist = inCollection[p];
      CratePlaylistRef& ref = refs.emplace_back();
      ref.dj = playlist->dj;
      ref.name = playlist->name;
      ref.tracks.reserve(trackCount(p));
      const FolderJoin join(playlist->folder);
      for (std::size_t t = 0; t < trackCount(p); ++t) {
        const std::string key = platform::pathComparisonKey(pathAt(p, t, join));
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
    const FolderJoin join(inCollection[p]->folder);
    for (std::size_t t = 0; t < trackCount(p); ++t) {
      if (refs[p].tracks[t] != next) continue;
      xml.addTrack(crateTrackAt(p, t, join));
      ++next;
    }
  }
  // A playlist whose entries are unknown (it never reached a collection) stays out.
  std::vector<CratePlaylistRef> shown;
  shown.reserve(refs.size());
  for (std::size_t p = 0; p < refs.size(); ++p) {
    if (inCollection[p]->resolved || !refs[p].tracks.empty()) shown.push_back(std::move(refs[p]));
  }
  use(*collectionPath, std::move(xml).finish(shown));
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
