// A stand-in for yt-dlp where the real one cannot run (the Windows build under Wine) or
// would measure itself instead of the program (benchmarks). It answers from index.json
// next to itself (written by the stand-in services): titles, listings and searches; a
// download writes a small file at the output template with the asked audio format.
// TUNEVANE_STUB_DELAY_MS makes each download take that long.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path.h"
#include "platform/env.h"
#include "support/child_process.h"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path fsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

json readIndex(const std::string& self) {
  std::ifstream in(fsPath(tunevane::joinPath({tunevane::parentPath(self), "index.json"})),
                   std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return json::parse(content.str(), nullptr, false);
}

int failWith(const std::string& message) {
  tunevane::testing::writeStderr("ERROR: " + message + "\n");
  return 1;
}

}  // namespace

int main() {
  const std::vector<std::string> args = tunevane::testing::ownArguments();
  const std::string self = args.empty() ? std::string() : args[0];
  const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
  auto has = [&](const std::string& flag) {
    return std::find(rest.begin(), rest.end(), flag) != rest.end();
  };
  auto after = [&](const std::string& flag) -> std::string {
    const auto it = std::find(rest.begin(), rest.end(), flag);
    return it != rest.end() && it + 1 != rest.end() ? *(it + 1) : std::string();
  };

  if (rest.size() == 1 && rest[0] == "--version") {
    tunevane::testing::writeStdout("2023.03.04 (stand-in)\n");
    return 0;
  }

  if (has("-x")) {  // a download: ... -x --audio-format F -o TEMPLATE URL
    const std::string format = after("--audio-format");
    std::string target = after("-o");
    const std::string url = rest.back();
    if (const char* delay = std::getenv("TUNEVANE_STUB_DELAY_MS")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
    if (url.empty() || url == target) return failWith("no URL given");
    const std::size_t ext = target.rfind("%(ext)s");
    if (ext == std::string::npos) return failWith("output template without %(ext)s");
    target.replace(ext, 7, format);
    std::ofstream out(fsPath(target), std::ios::binary | std::ios::trunc);
    out << "stand-in " << format << " audio from " << url << "\n";
    out.close();
    return out ? 0 : failWith("cannot write " + target);
  }

  const json index = readIndex(self);
  if (index.is_discarded()) return failWith("no index.json next to the stub");
  for (const std::string& arg : rest) {
    if (arg.starts_with("ytsearch:")) {
      const std::string name = arg.substr(9);
      const json searches = index.value("searches", json::object());
      const json entries = searches.contains(name) ? searches[name] : json::array();
      tunevane::testing::writeStdout(
          json{{"_type", "playlist"}, {"id", name}, {"title", name}, {"entries", entries}}.dump() +
          "\n");
      return 0;
    }
  }
  const json playlists = index.value("playlists", json::object());
  if (has("--print")) {  // the title: --skip-download -I 1:1 --print playlist_title -- ID
    const std::string id = rest.back();
    if (!playlists.contains(id)) return failWith("Unsupported URL: " + id);
    tunevane::testing::writeStdout(playlists[id].value("title", "") + "\n");
    return 0;
  }
  if (has("--flat-playlist") && has("-J")) {  // the listing: --flat-playlist -J -- ID
    const std::string id = rest.back();
    if (!playlists.contains(id)) return failWith("Unsupported URL: " + id);
    json listing = playlists[id];
    listing["_type"] = "playlist";
    listing["id"] = id;
    tunevane::testing::writeStdout(listing.dump() + "\n");
    return 0;
  }
  return failWith("the stand-in yt-dlp does not know these arguments");
}
