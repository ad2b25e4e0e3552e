#include "run/base_dir.h"

#include "core/path.h"
#include "platform/fs.h"

namespace tunevane {

namespace {

bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

std::string created(std::string path) {
  (void)platform::createDirectories(path);
  return path;
}

std::string named(std::string path) { return path; }

// The choice, with `settle` given the folder when none of the existing ones won.
std::string choose(const std::string& appDir, const std::optional<std::string>& home,
                   const std::optional<std::string>& executable,
                   std::string (*settle)(std::string)) {
  if (exists(appDir)) return appDir;
  if (home) {
    for (const char* place : {"Desktop", "Music", "Documents"}) {
      std::string candidate = joinPath({*home, place, "playlists"});
      if (exists(candidate)) return candidate;
    }
    return settle(joinPath({*home, "Desktop", "playlists"}));
  }
  if (executable) return settle(joinPath({parentPath(*executable), "playlists"}));
  return settle("playlists");
}

std::string baseDir(std::string (*settle)(std::string)) {
  std::optional<std::string> home = platform::homeDirectory();
  // The executable is asked for only when the home directory is unknown.
  std::optional<std::string> executable;
  if (!home) executable = platform::executablePath();
  return choose(std::string(kAppPlaylistsDir), home, executable, settle);
}

}  // namespace

std::string choosePlaylistsBaseDir(const std::string& appDir,
                                   const std::optional<std::string>& home,
                                   const std::optional<std::string>& executable) {
  return choose(appDir, home, executable, created);
}

std::string getPlaylistsBaseDir() { return baseDir(created); }

std::string findPlaylistsBaseDir() { return baseDir(named); }

}  // namespace tunevane
