#include <nlohmann/json.hpp>

#include <cmath>

#include "core/json_decode.h"
#include "core/unicode_space.h"
#include "services/youtube/ytdlp.h"

namespace tunevane::tools {

namespace {

using nlohmann::json;


// Runs yt-dlp with `args`, standard output read back. A failure says how yt-dlp ended and
// the last line it wrote to standard error, which names the reason.
Result<std::string> runYtDlp(platform::ProcessRunner& runner, const std::string& program,
                             std::vector<std::string> args, const std::string& workingDir) {
  platform::ProcessSpec spec;
  spec.program = program;
  spec.args = std::move(args);
  spec.workingDir = workingDir;
  spec.stdoutMode = platform::StreamMode::capture;
  spec.stderrMode = platform::StreamMode::capture;
  platform::ProcessResult result = runner.run(spec);
  if (result.status) return std::move(result.out);

  std::string_view said = trimUnicodeSpace(result.err);
  if (const size_t lastBreak = said.find_last_of('\n'); lastBreak != std::string_view::npos) {
    said = trimUnicodeSpace(said.substr(lastBreak + 1));
  }
  if (said.empty()) return fail(result.status.error());
  return fail(Error(result.status.error().message() + ": " + std::string(said),
                    result.status.error()));
}

// Only the tags read it, so a value of another kind is passed over, never an error.
std::string channelOf(const json& entry) {
  for (const char* key : {"channel", "uploader"}) {
    auto it = entry.find(key);
    if (it != entry.end() && it->is_string() && !it->get_ref<const std::string&>().empty()) {
      return it->get<std::string>();
    }
  }
  return {};
}

// Only the lists read it: a missing or odd length is unknown, never an error.
std::int64_t durationOf(const json& entry) {
  auto it = entry.find("duration");
  if (it == entry.end() || !it->is_number()) return -1;
  const double seconds = it->get<double>();
  if (!(seconds >= 0 && seconds < 1e9)) return -1;
  return static_cast<std::int64_t>(std::llround(seconds * 1000));
}

}  // namespace

Result<YouTubePlaylistResp> decodeYouTubePlaylistResp(std::string_view text) {
  Result<json> parsed = parseJson(text);
  if (!parsed) return fail(parsed.error());
  const json& document = *parsed;

  YouTubePlaylistResp playlist;
  if (document.is_null()) return playlist;
  if (!document.is_object()) {
    return fail("yt-dlp playlist is " + jsonKind(document) + ", expected an object");
  }
  if (auto ok = readJsonText(document, "title", "yt-dlp playlist", playlist.Title); !ok) {
    return fail(ok.error());
  }
  auto entries = document.find("entries");
  if (entries == document.end() || entries->is_null()) return playlist;
  if (!entries->is_array()) {
    return fail("yt-dlp playlist \"entries\" holds " + jsonKind(*entries) +
                ", expected an array");
  }
  playlist.Entries.reserve(entries->size());
  for (size_t i = 0; i < entries->size(); ++i) {
    const json& entry = (*entries)[i];
    const std::string where = "yt-dlp playlist entry " + std::to_string(i + 1);
    YouTubePlaylistEntry decoded;
    if (!entry.is_null()) {
      if (!entry.is_object()) {
        return fail(where + " is " + jsonKind(entry) + ", expected an object");
      }
      if (auto ok = readJsonText(entry, "title", where, decoded.Title); !ok) return fail(ok.error());
      if (auto ok = readJsonText(entry, "url", where, decoded.URL); !ok) return fail(ok.error());
      decoded.Channel = channelOf(entry);
      decoded.DurationMs = durationOf(entry);
    }
    playlist.Entries.push_back(std::move(decoded));
  }
  return playlist;
}

// "--" ends yt-dlp's options: a reference starting with "-" stays the playlist it names.
// "--encoding utf-8" is a mend over the original list of arguments: without it yt-dlp on
// Windows prints the title in the ANSI code page, "Reggaetón 🔥" loses what does not fit,
// and the playlist's folder never matches the catalogue's name again.
std::vector<std::string> playlistTitleArguments(const std::string& playlistId) {
  return {"--encoding", "utf-8", "--skip-download", "-I", "1:1", "--print", "playlist_title",
          "--", playlistId};
}

Result<std::string> runPlaylistTitle(platform::ProcessRunner& runner, const std::string& program,
                                     const std::string& playlistId,
                                     const std::string& workingDir) {
  auto out = runYtDlp(runner, program, playlistTitleArguments(playlistId), workingDir);
  if (!out) return out;
  return std::string(trimUnicodeSpace(*out));
}

Result<std::string> runPlaylistListing(platform::ProcessRunner& runner,
                                       const std::string& program,
                                       const std::string& playlistId,
                                       const std::string& workingDir) {
  return runYtDlp(runner, program, {"--flat-playlist", "-J", "--", playlistId}, workingDir);
}

}  // namespace tunevane::tools
