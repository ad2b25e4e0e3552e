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

}  // namespace

std::string choosePlaylistsBaseDir(const std::string& appDir,
                                   const std::optional<std::string>& home,
                                   const std::optional<std::string>& executable) {
  if (exists(appDir)) return appDir;
  if (home) {
    for (const char* place : {"Desktop", "Music", "Documents"}) {
      std::string candidate = joinPath({*home, place, "playlists"});
      if (exists(candidate)) return candidate;
    }
    return created(joinPath({*home, "Desktop", "playlists"}));
  }
  if (executable) return created(joinPath({parentPath(*executable), "playlists"}));
  return created("playlists");
}

std::string getPlaylistsBaseDir() {
  std::optional<std::string> home = platform::homeDirectory();
  // The executable is asked for only when the home directory is unknown.
  std::optional<std::string> executable;
  if (!home) executable = platform::executablePath();
  return choosePlaylistsBaseDir(std::string(kAppPlaylistsDir), home, executable);
}

}  // namespace tunevane
