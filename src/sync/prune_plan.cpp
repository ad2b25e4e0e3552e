/*
 * Works out which playlist folders the catalogue no longer accounts for and removes them in
 * separate stages. readLibrary takes a listing from disk, addPlannedFolder adds folders that are
 * not in it yet, planPrune turns it into ordered steps, and logPruneStep and removeOrphanFolder
 * each deal with a single step. Catalogue names and folder names are compared as entryNameKey
 * values, so the stages of one prune must share the same PathStyle. A failed reading travels
 * inside the listing as an error and comes out as a step of its own, so nothing is removed from a
 * folder that could not be read.
 */
#include "sync/prune_plan.h"

#include <algorithm>
#include <cstdint>
#include <set>

#include "library/reconciliation.h"
#include "log/logger.h"

namespace tunevane {

namespace {

// Folder key of a DJ -> folder keys of the directory names of its rows (entryNameKey).
// Where the file system ignores letter case, DJs whose names differ only in case share
// one folder, so their names are pooled.
using ExpectedSet = std::map<std::string, std::set<std::string>>;

ExpectedSet buildExpectedSet(const PlaylistsByDJ& catalogue, PathStyle style) {
  ExpectedSet expected;
  for (const auto& [dj, rows] : catalogue) {
    // A DJ that cannot be a folder matches no folder; leaving it out keeps it from ever
    // steering a removal.
    if (!isUsableDJName(dj, style)) continue;
    // The entry is made even when every row is null; the empty set then counts as no answer in
    // expectedNamesOf, and the DJ's folder is left alone.
    std::set<std::string>& names = expected[entryNameKey(dj, style)];
    for (const auto& row : rows) {
      // Sanitised first and keyed second, because the folder on disk bears the sanitised name;
      // keying the raw name would make a listed folder look like an orphan.
      if (row) names.insert(entryNameKey(sanitizeDBPlaylistName(row->ID, row->Name, style), style));
    }
  }
  return expected;
}

// Null means that the DJ has no known playlists, either for want of an entry or because its set is
// empty. The pointer leads into `expected`, which must outlive it.
const std::set<std::string>* expectedNamesOf(const ExpectedSet& expected, const std::string& dj,
                                             PathStyle style) {
  auto found = expected.find(entryNameKey(dj, style));
  return found == expected.end() || found->second.empty() ? nullptr : &found->second;
}

// Sorting keeps the order of the log lines independent of how the catalogue's container iterates.
std::vector<std::string> sortedDJs(const PlaylistsByDJ& catalogue) {
  std::vector<std::string> djs;
  djs.reserve(catalogue.size());
  for (const auto& entry : catalogue) djs.push_back(entry.first);
  std::sort(djs.begin(), djs.end());
  return djs;
}

bool isFolder(const platform::DirEntry& entry) {
  // Links and junctions are not folders here: never followed, never pruned through.
  return entry.kind == platform::EntryKind::directory;
}

}  // namespace

void logExpectedPlaylists(const PlaylistsByDJ& catalogue, const std::string& baseDir) {
  appLogger().info().msg("Expected playlists (from DB) that must exist at the end:");
  std::int64_t count = 0;
  for (const std::string& dj : sortedDJs(catalogue)) {
    const bool usable = isUsableDJName(dj);
    for (const auto& row : catalogue.at(dj)) {
      if (!row) continue;
      if (!usable) {
        // No path is shown: the run will not file this playlist anywhere.
        appLogger().warn().str("dj", dj).str("playlist", row->Name)
            .msg("must-exist playlist skipped: DJ name is not a usable folder name");
        continue;
      }
      appLogger().info().str("dj", dj).str("playlist", row->Name)
          .str("expected_path", joinPath({baseDir, dj, sanitizeDBPlaylistName(row->ID, row->Name)}))
          .msg("must-exist playlist");
      // Reached only by rows with a usable DJ name, so the total leaves out the skipped ones.
      ++count;
    }
  }
  appLogger().info().integer("count", count).msg("total must-exist playlists (from DB)");
}

LibraryListing readLibrary(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                           PathStyle style) {
  LibraryListing listing;
  listing.base = platform::listDirectory(baseDir);
  if (!listing.base) return listing;
  const ExpectedSet expected = buildExpectedSet(catalogue, style);
  for (const platform::DirEntry& entry : *listing.base) {
    // The same test as in planPrune, so each folder whose playlists it will examine has a reading
    // here, and other DJs' folders are not opened.
    if (!isFolder(entry) || !expectedNamesOf(expected, entry.name, style)) continue;
    // Keyed by the name as it stands on disk, not by the catalogue's spelling, since planPrune
    // looks it up by entry name. A failed reading is stored too, with its error.
    listing.djFolders.emplace(entry.name, platform::listDirectory(joinPath({baseDir, entry.name})));
  }
  return listing;
}

void addPlannedFolder(LibraryListing& listing, const std::string& dj, const std::string& name,
                      PathStyle style) {
  if (!listing.base) return;
  // The inner lambda holds `wanted` by reference, so it may be used only while that string lives,
  // as it does within this call.
  const auto sameName = [style](const std::string& wanted) {
    return [&wanted, style](const auto& entry) {
      return entryNameKey(entry.name, style) == entryNameKey(wanted, style);
    };
  };
  std::vector<platform::DirEntry>& djs = *listing.base;
  auto djEntry = std::find_if(djs.begin(), djs.end(), sameName(dj));
  if (djEntry == djs.end()) {
    djs.push_back({dj, platform::EntryKind::directory});
    // Taken afresh because push_back may have moved the entries and left the old iterator
    // dangling.
    djEntry = djs.end() - 1;
  }
  if (!isFolder(*djEntry)) return;  // a file or link in the way: the folder cannot be made
  auto& folder = listing.djFolders[djEntry->name];
  // A DJ folder that could not be read keeps its error, so planPrune still passes it over instead
  // of judging it by the planned folder alone.
  if (!folder) return;
  // Compared by key, so adding the same folder twice changes nothing, and where letter case is
  // ignored a planned "House" is not added beside an existing "house".
  if (std::none_of(folder->begin(), folder->end(), sameName(name))) {
    folder->push_back({name, platform::EntryKind::directory});
  }
}

std::vector<PruneStep> planPrune(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                                 const LibraryListing& listing, PathStyle style) {
  std::vector<PruneStep> steps;
  if (!listing.base) {
    steps.push_back({PruneStep::Kind::unreadableBase, {"", "", baseDir}, listing.base.error()});
    return steps;
  }
  const ExpectedSet expected = buildExpectedSet(catalogue, style);
  for (const platform::DirEntry& entry : *listing.base) {
    if (!isFolder(entry)) continue;
    const std::set<std::string>* names = expectedNamesOf(expected, entry.name, style);
    // Without a single expected name every playlist folder in here would count as an orphan, so
    // the whole DJ folder is skipped before its entries are looked at.
    if (!names) {
      steps.push_back({PruneStep::Kind::unknownDJ, {entry.name, "", ""}, std::nullopt});
      continue;
    }
    const std::string djDir = joinPath({baseDir, entry.name});
    auto read = listing.djFolders.find(entry.name);
    // Both a folder absent from the listing and one whose reading failed end here; neither may be
    // taken for an empty folder.
    if (read == listing.djFolders.end() || !read->second) {
      steps.push_back({PruneStep::Kind::unreadableDJ, {entry.name, "", djDir},
                       read == listing.djFolders.end()
                           ? Error("the folder was not read", ErrorKind::missing)
                           : read->second.error()});
      continue;
    }
    for (const platform::DirEntry& playlist : *read->second) {
      if (!isFolder(playlist)) continue;
      // With "Deep House" in the catalogue and "deep house" on disk, the keys agree under the
      // Windows style and the folder is kept; under POSIX they differ and it is removed.
      const bool listed = names->contains(entryNameKey(playlist.name, style));
      steps.push_back({listed ? PruneStep::Kind::keep : PruneStep::Kind::remove,
                       {entry.name, playlist.name, joinPath({djDir, playlist.name})},
                       std::nullopt});
    }
  }
  return steps;
}

// The two unreadable kinds dereference `step.error`, so a step of either kind must carry one, as
// those from planPrune do.
void logPruneStep(const PruneStep& step) {
  const OrphanFolder& folder = step.folder;
  switch (step.kind) {
    case PruneStep::Kind::unreadableBase:
      appLogger().error().err(*step.error).str("dir", folder.path)
          .msg("failed to read base playlists directory");
      return;
    case PruneStep::Kind::unreadableDJ:
      appLogger().error().err(*step.error).str("dir", folder.path).msg("failed to read dj directory");
      return;
    case PruneStep::Kind::unknownDJ:
      appLogger().warn().str("dj", folder.dj).msg("no DB playlists for DJ; skipping prune for safety");
      return;
    case PruneStep::Kind::keep:
      appLogger().debug().str("dir", folder.path).str("dj", folder.dj).str("playlist", folder.name)
          .msg("kept playlist directory present in DB");
      return;
    case PruneStep::Kind::remove:
      return;
  }
}

void removeOrphanFolder(const OrphanFolder& orphan) {
  appLogger().debug().str("dir", orphan.path).str("dj", orphan.dj).str("playlist", orphan.name)
      .msg("orphan check: not in DB list -> will remove");
  // A failure is logged and not returned, so a caller can go on to the next orphan.
  if (Status removed = platform::removeTree(orphan.path); !removed) {
    appLogger().error().err(removed.error()).str("dir", orphan.path).str("dj", orphan.dj)
        .str("playlist", orphan.name).msg("failed to remove orphan playlist directory");
  } else {
    appLogger().warn().str("dir", orphan.path).str("dj", orphan.dj).str("playlist", orphan.name)
        .msg("removed orphan playlist directory not present in DB");
  }
}

}  // namespace tunevane
