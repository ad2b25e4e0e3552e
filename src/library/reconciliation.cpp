#include "library/reconciliation.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "console/logger.h"
#include "core/path.h"
#include "platform/fs.h"

namespace tunevane {

namespace {

// Folder key of a DJ -> folder keys of the directory names of its rows (entryNameKey).
// Where the file system ignores letter case, DJs whose names differ only in case share
// one folder, so their names are pooled.
using OrphanVisitor = std::function<void(const OrphanFolder&)>;

using ExpectedSet = std::map<std::string, std::set<std::string>>;

ExpectedSet buildExpectedSet(const PlaylistsByDJ& catalogue, PathStyle style) {
  ExpectedSet expected;
  for (const auto& [dj, rows] : catalogue) {
    // A DJ that cannot be a folder matches no folder; leaving it out keeps it from ever
    // steering a removal.
    if (!isUsableDJName(dj, style)) continue;
    std::set<std::string>& names = expected[entryNameKey(dj, style)];
    for (const auto& row : rows) {
      if (row) names.insert(entryNameKey(sanitizeDBPlaylistName(row->ID, row->Name, style), style));
    }
  }
  return expected;
}

std::vector<std::string> sortedDJs(const PlaylistsByDJ& catalogue) {
  std::vector<std::string> djs;
  djs.reserve(catalogue.size());
  for (const auto& entry : catalogue) djs.push_back(entry.first);
  std::sort(djs.begin(), djs.end());
  return djs;
}

// Calls `onOrphan` for each playlist folder of one DJ that the catalogue does not list,
// at the moment the prune acts on it, so that the prune's lines keep their order.
void visitPlaylistFolders(const std::string& dj, const std::string& djDir,
                          const std::set<std::string>& expectedNames, PathStyle style,
                          const OrphanVisitor& onOrphan) {
  auto entries = platform::listDirectory(djDir);
  if (!entries) {
    appLogger().error().err(entries.error()).str("dir", djDir).msg("failed to read dj directory");
    return;
  }
  for (const platform::DirEntry& entry : *entries) {
    if (entry.kind != platform::EntryKind::directory) continue;
    const std::string playlistDir = joinPath({djDir, entry.name});
    if (expectedNames.contains(entryNameKey(entry.name, style))) {
      appLogger().debug().str("dir", playlistDir).str("dj", dj).str("playlist", entry.name)
          .msg("kept playlist directory present in DB");
      continue;
    }
    onOrphan(OrphanFolder{dj, entry.name, playlistDir});
  }
}

// Walks the catalogue DJs' folders under `baseDir` and calls `onOrphan` for each playlist
// folder the catalogue does not list. Reads only; logs what it keeps and skips.
void visitOrphanPlaylists(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                          PathStyle style, const OrphanVisitor& onOrphan) {
  const ExpectedSet expected = buildExpectedSet(catalogue, style);
  auto entries = platform::listDirectory(baseDir);
  if (!entries) {
    appLogger().error().err(entries.error()).str("dir", baseDir)
        .msg("failed to read base playlists directory");
    return;
  }
  for (const platform::DirEntry& entry : *entries) {
    // Links and junctions are not folders here: never followed, never pruned through.
    if (entry.kind != platform::EntryKind::directory) continue;
    auto found = expected.find(entryNameKey(entry.name, style));
    if (found == expected.end() || found->second.empty()) {
      appLogger().warn().str("dj", entry.name).msg("no DB playlists for DJ; skipping prune for safety");
      continue;
    }
    visitPlaylistFolders(entry.name, joinPath({baseDir, entry.name}), found->second, style,
                         onOrphan);
  }
}

}  // namespace

bool isUsableDJName(std::string_view dj, PathStyle style) { return isPlainPathElement(dj, style); }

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
      ++count;
    }
  }
  appLogger().info().integer("count", count).msg("total must-exist playlists (from DB)");
}

void pruneOrphanPlaylistsByDB(const PlaylistsByDJ& catalogue, const std::string& baseDir,
                              PathStyle style) {
  visitOrphanPlaylists(catalogue, baseDir, style, [](const OrphanFolder& orphan) {
    appLogger().debug().str("dir", orphan.path).str("dj", orphan.dj).str("playlist", orphan.name)
        .msg("orphan check: not in DB list -> will remove");
    if (Status removed = platform::removeTree(orphan.path); !removed) {
      appLogger().error().err(removed.error()).str("dir", orphan.path).str("dj", orphan.dj)
          .str("playlist", orphan.name).msg("failed to remove orphan playlist directory");
    } else {
      appLogger().warn().str("dir", orphan.path).str("dj", orphan.dj).str("playlist", orphan.name)
          .msg("removed orphan playlist directory not present in DB");
    }
  });
}

std::vector<OrphanFolder> findOrphanPlaylists(const PlaylistsByDJ& catalogue,
                                              const std::string& baseDir, PathStyle style) {
  std::vector<OrphanFolder> orphans;
  visitOrphanPlaylists(catalogue, baseDir, style,
                       [&orphans](const OrphanFolder& orphan) { orphans.push_back(orphan); });
  return orphans;
}

}  // namespace tunevane
