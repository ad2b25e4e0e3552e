#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/ascii.h"
#include "core/path.h"
#include "library/playlist_ops.h"
#include "log/logger.h"
#include "platform/fs.h"
#include "platform/fs_match.h"

namespace tunevane {

namespace {

// What downloads leave behind when they do not finish: audio not yet converted, and
// partial files.
constexpr std::array<std::string_view, 3> kJunkPatterns = {"*.m4a", "*.webm", "*.part"};

bool isAudioFileName(std::string_view name) {
  if (name.size() < 4) return false;
  const std::string_view extension = name.substr(name.size() - 4);
  return equalsIgnoringAsciiCase(extension, ".mp3") || equalsIgnoringAsciiCase(extension, ".wav");
}

// The track files to keep, in the form the file system compares names: on Windows the
// existence scan finds a file whatever its letter case, so the same file must be kept.
// A track whose file lies in the folder being tidied, as nearly every one does, is kept
// by its file name, which a listed name is compared with as it is; any other by its path.
struct ExpectedFiles {
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> paths;

  bool contains(const std::string& folder, const std::string& name) const {
    if (names.contains(platform::pathComparisonKey(name))) return true;
    return !paths.empty() && paths.contains(platform::pathComparisonKey(joinPath({folder, name})));
  }
};

// Both keys name the same file: in one folder, two plain names join to the same path
// exactly when they are the same name.
void addExpected(const Playlist& playlist, const std::string& folder, ExpectedFiles& expected) {
  for (const std::shared_ptr<Track>& track : playlist.Tracks) {
    if (!track) continue;
    if (track->DirName == folder) {
      if (std::string name = track->FileName(); isPlainPathElement(name)) {
        expected.names.insert(platform::pathComparisonKey(name));
        continue;
      }
    }
    expected.paths.insert(platform::pathComparisonKey(track->Path()));
  }
}

// The junk of one listing of the folder. The junk patterns and the audio types share no
// name, so the listing serves the extra-file pass afterwards as well: the folder is read
// once instead of once per pattern and once more, which with hundreds of playlists of
// hundreds of tracks each was most of the tidying's work.
std::vector<std::string> findJunk(const std::string& folder,
                                  const std::vector<platform::DirEntry>& entries) {
  std::vector<std::string> junk;
  // An audio file matches no junk pattern, and most of a folder is audio files.
  std::vector<std::string_view> others;
  for (const platform::DirEntry& entry : entries) {
    if (!isAudioFileName(entry.name)) others.push_back(entry.name);
  }
  for (std::string_view pattern : kJunkPatterns) {
    for (std::string_view name : others) {
      // The folder is taken literally: "[" or "]" in its name are plain characters.
      if (platform::matchWildcard(pattern, name)) junk.push_back(joinPath({folder, name}));
    }
  }
  return junk;
}

void removeJunk(const std::vector<std::string>& junk) {
  for (const std::string& full : junk) {
    // A link is removed as the link itself; removeTree never follows one either.
    if (!platform::removeFile(full)) (void)platform::removeTree(full);
  }
}

}  // namespace

TidyPlan planTidy(const Playlist& playlist, const std::vector<platform::DirEntry>& entries,
                  std::span<const Playlist* const> sameFolder) {
  ExpectedFiles expected;
  std::size_t tracks = playlist.Tracks.size();
  for (const Playlist* other : sameFolder) tracks += other ? other->Tracks.size() : 0;
  expected.names.reserve(tracks);
  addExpected(playlist, playlist.Path, expected);
  for (const Playlist* other : sameFolder) {
    if (other) addExpected(*other, playlist.Path, expected);
  }

  TidyPlan plan;
  plan.junk = findJunk(playlist.Path, entries);
  for (const platform::DirEntry& entry : entries) {
    if (entry.kind == platform::EntryKind::directory || !isAudioFileName(entry.name)) continue;
    if (!expected.contains(playlist.Path, entry.name)) {
      plan.extra.push_back(joinPath({playlist.Path, entry.name}));
    }
  }
  return plan;
}

void logUntidyableFolder(const Playlist& playlist, const Error& error) {
  // A folder that does not exist holds no junk.
  if (error.kind() != ErrorKind::missing) {
    for (std::string_view pattern : kJunkPatterns) {
      appLogger().error().err(error).str("pattern", joinPath({playlist.Path, pattern}))
          .msg("glob failed while cleaning junk data");
    }
  }
  appLogger().error().err(error).str("dir", playlist.Path).msg("failed to read playlist directory");
}

void applyTidy(const Playlist& playlist, const TidyPlan& plan) {
  removeJunk(plan.junk);
  std::int64_t removed = 0;
  for (const std::string& full : plan.extra) {
    if (Status deleted = platform::removeFile(full); !deleted) {
      appLogger().error().err(deleted.error()).str("file", full)
          .str("playlist", playlist.Name).str("owner", playlist.Owner)
          .msg("failed to remove extra file");
      continue;
    }
    appLogger().warn().str("file", full).msg("removed track not present in DB");
    ++removed;
  }
  if (removed > 0) {
    appLogger().info().integer("removed", removed).str("playlist", playlist.Name)
        .str("owner", playlist.Owner).msg("pruned extra local tracks");
  }
}

void pruneExtraLocalTracks(Playlist& playlist, std::span<const Playlist* const> sameFolder) {
  const Result<std::vector<platform::DirEntry>> entries = platform::listDirectory(playlist.Path);
  if (!entries) {
    logUntidyableFolder(playlist, entries.error());
    return;
  }
  applyTidy(playlist, planTidy(playlist, *entries, sameFolder));
}

}  // namespace tunevane
