#include "core/path.h"
#include "library/folder_name.h"
#include "library/playlist_ops.h"
#include "library/reconciliation.h"
#include "log/log_text.h"
#include "log/logger.h"
#include "platform/fs.h"

namespace tunevane {

namespace {

// Whether Name names one folder of its own directly below the DJ's folder. A name the
// service gave is one element already (separators became "-"), but may still be empty,
// "." or ".."; a catalogue name kept after a failed name request must pass the DJ-name
// rule. Anything else would file, tidy or download the playlist somewhere else. On
// Windows a device name ("AUX", "nul.mix") opens the device in any folder, never a folder.
bool namesOwnFolder(const std::string& name, bool fromService) {
  if (fromService) {
    const std::string stored = storedElementName(name);
    if (nativePathStyle() == PathStyle::windows && isReservedWindowsName(stored)) return false;
    return !stored.empty() && stored != "." && stored != ".." &&
           stored.find('\0') == std::string::npos;
  }
  return isUsableDJName(name);
}

}  // namespace

Status Init(Playlist& playlist, const RunContext& context) {
  appLogger().debug().str("owner", playlist.Owner)
      .msg(std::string("[").append(logtext::oneLine(playlist.ID)) + "] -> initializing ");

  playlist.Type = std::string(isSpotifyId(playlist.ID) ? kPlaylistTypeSpotify
                                                                     : kPlaylistTypeYoutube);
  // One client asks for the name and every page: a client set up once per playlist, not
  // once for the name and again for the pages, and a connection the service keeps open
  // serves them all.
  const std::unique_ptr<net::HttpTransport> http =
      playlist.Type == kPlaylistTypeSpotify ? context.newHttpClient() : nullptr;
  // A failed name request leaves the catalogue's name and image; the run goes on with them.
  const bool named = getName(playlist, context, http.get()).has_value();

  if (playlist.Private) {
    appLogger().warn().str("playlistId", playlist.ID)
        .msg("private playlist downloading is DISABLED! ✘");
    return {};
  }

  // A kept catalogue name is filed by the rule the orphan prune keeps folders by: the
  // playlist's own folder, which may hold all its tracks already, instead of a new
  // folder that would be filled only to be pruned at the end of the run.
  if (!named) playlist.Name = sanitizeDBPlaylistName(playlist.ID, playlist.Name);

  if (!namesOwnFolder(playlist.Name, named)) {
    appLogger().error().str("playlist_id", playlist.ID).str("owner", playlist.Owner)
        .str("name", playlist.Name).msg("playlist name is not a usable folder name");
    return fail("playlist name is not a usable folder name");
  }

  playlist.Path = joinPath(
      {context.playlistsBaseDir, playlist.Owner, storedElementName(playlist.Name)});
  if (Status listed = getInetTracks(playlist, context, http.get()); !listed) {
    appLogger().error().err(listed.error())
        .msg(std::string("error getting inet tracks for playlist ")
                 .append(logtext::oneLine(playlist.ID)));
    return listed;
  }
  return {};
}

}  // namespace tunevane
