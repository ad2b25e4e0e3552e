#include "app/base_dir.h"

#include "platform/fs.h"
#include "platform/known_folders.h"

namespace tunevane {

namespace {

bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

std::string created(std::string path) {
  (void)platform::createDirectories(path);
  return path;
}

std::string named(std::string path) { return path; }

// The choice, with `settle` given the folder when none of the existing ones won.
std::string choose(const LibraryPlaces& places, std::string (*settle)(std::string)) {
  if (places.appDir && exists(*places.appDir)) return *places.appDir;
  if (places.home) {
    for (const char* place : {"Desktop", "Music", "Documents"}) {
      std::string candidate = joinPath({*places.home, place, "playlists"});
      if (exists(candidate)) return candidate;
    }
  }
  // Where the user sees these folders, which may be outside the home folder. A library is
  // only found there, never made there: a new one stays out of cloud-synced folders.
  for (const std::string& folder : places.knownFolders) {
    std::string candidate = joinPath({folder, "playlists"});
    if (exists(candidate)) return candidate;
  }
  if (places.home) return settle(joinPath({*places.home, "Desktop", "playlists"}));
  if (places.executable) return settle(joinPath({parentPath(*places.executable), "playlists"}));
  return settle("playlists");
}

std::string baseDir(std::string (*settle)(std::string)) {
  LibraryPlaces places;
  places.appDir = containerPlaylistsDir();
  places.home = platform::homeDirectory();
  places.knownFolders = platform::userKnownFolders();
  // The executable is asked for only when the home directory is unknown.
  if (!places.home) places.executable = platform::executablePath();
  // Fixed as an absolute path once: yt-dlp and ffmpeg run in folders of their own, where a
  // relative library path (a relative HOME) would name another place.
  std::string chosen = choose(places, settle);
  Result<std::string> absolute = platform::absolutePathOf(chosen);
  return absolute ? std::move(*absolute) : chosen;
}

}  // namespace

std::optional<std::string> containerPlaylistsDir(PathStyle style) {
  if (style != PathStyle::posix) return std::nullopt;
  return std::string(kAppPlaylistsDir);
}

std::string choosePlaylistsBaseDir(const LibraryPlaces& places) { return choose(places, created); }

std::string getPlaylistsBaseDir() { return baseDir(created); }

std::string findPlaylistsBaseDir() { return baseDir(named); }

}  // namespace tunevane
