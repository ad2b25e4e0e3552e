// A stand-in for yt-dlp where the real one cannot run (the Windows build under Wine) or
// would measure itself instead of the program (benchmarks). It answers from index.json
// next to itself (written by the stand-in services): titles, listings and searches; a
// download writes a small file at the output template with the asked audio format.
// TUNEVANE_STUB_DELAY_MS makes each download take that long. YouTube's refusals:
// TUNEVANE_STUB_REFUSE_DOWNLOADS_AFTER=N (or TUNEVANE_STUB_REFUSE_SEARCHES_AFTER=N) fails
// every download (search) after the Nth with TUNEVANE_STUB_REFUSAL on standard error and
// records a ["<refused>"] line in argv.jsonl once it has decided to. Every call appends its
// arguments, as one JSON array, to argv.jsonl next to itself; a download of a URL that the
// index lists under "download_faults" fails in the way named there, and every download in
// the way TUNEVANE_STUB_DOWNLOAD_FAULT names.
//
// Pass-through, for offline runs with the real yt-dlp: with a file "pass-through.txt" next
// to it naming the real yt-dlp, it answers searches ("ytsearch...:"), which cannot reach
// the video service, from index.json as above, and hands every other call to the real
// yt-dlp with the same arguments, standard streams and exit code. Nothing is recorded and
// nothing refused in this mode.
//
// For the tests of finding and provisioning tools (support/tool_stub.h), with <program>
// the stand-in's own path (not argv[0]): "--version" prints the text of
// "<program>.version" (else "2023.03.04 (stand-in)"); with "<program>.fail" every call
// exits with status 3; with "<program>.holder" every call first leaves a copy of itself
// running that holds its output until "<program>.holder" names a file that exists (at
// most a minute), as a tool that leaves a helper process behind does. "-U" makes
// "--version" print kStubYtDlpVersion from then on, or fails as yt-dlp's updater does with
// "<program>.update-fails" beside it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path.h"
#include "platform/env.h"
#include "standin/search_answer.h"
#include "support/child_process.h"
#include "support/tool_stub.h"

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

// Reads a file front to back through one small buffer, so finding a text near its end
// costs no more memory than the buffer.
class Scanner {
 public:
  explicit Scanner(const std::string& path) : in_(fsPath(path), std::ios::binary) {}

  // Moves past the next `needle`; false when the file ends first.
  bool skipPast(const std::string& needle) {
    for (;;) {
      if (const std::size_t at = window_.find(needle); at != std::string::npos) {
        window_.erase(0, at + needle.size());
        return true;
      }
      if (window_.size() >= needle.size()) window_.erase(0, window_.size() - needle.size() + 1);
      if (!readMore()) return false;
    }
  }

  // Whether what comes next starts with `prefix`.
  bool nextIs(const std::string& prefix) {
    while (window_.size() < prefix.size() && readMore()) {
    }
    return window_.starts_with(prefix);
  }

  // The text up to and including the next `end`; nothing when the file ends first.
  std::optional<std::string> takeThrough(const std::string& end) {
    for (std::size_t from = 0;;) {
      if (const std::size_t at = window_.find(end, from); at != std::string::npos) {
        return window_.substr(0, at + end.size());
      }
      from = window_.size() >= end.size() ? window_.size() - end.size() + 1 : 0;
      if (!readMore()) return std::nullopt;
    }
  }

 private:
  bool readMore() {
    char chunk[65536];
    in_.read(chunk, sizeof chunk);
    window_.append(chunk, static_cast<std::size_t>(in_.gcount()));
    return in_.gcount() > 0;
  }

  std::ifstream in_;
  std::string window_;
};

// A search's entries without parsing the whole index, which holds one key per track and
// would otherwise be read in full by every search (thousands of them in a benchmark). The
// stand-in writes the index with one-space indentation, so a key of "searches" is the only
// text that starts a line with two spaces and the quoted name after the line that opens
// "searches", and its list of entries ends at the first line that is two spaces and "]"
// (strings hold no raw line breaks). Nothing when the name or its list is not found there.
std::optional<json> findSearchQuickly(const std::string& self, const std::string& name) {
  try {
    Scanner scanner(tunevane::joinPath({tunevane::parentPath(self), "index.json"}));
    if (!scanner.skipPast("\n \"searches\": {")) return std::nullopt;
    if (!scanner.skipPast("\n  " + json(name).dump() + ": ")) return std::nullopt;
    if (scanner.nextIs("[]")) return json::array();
    const std::optional<std::string> entries = scanner.takeThrough("\n  ]");
    if (!entries) return std::nullopt;
    return json::parse(*entries);
  } catch (const json::exception&) {  // a name that is no UTF-8, or a damaged index
    return std::nullopt;
  }
}

// The fault named for a download URL, read the same way: "download_faults" is the index's
// first key (keys are sorted), so a download reads only its first lines, and usually just
// "{}". Empty when the URL has none.
std::string downloadFaultFor(const std::string& self, const std::string& url) {
  try {
    Scanner scanner(tunevane::joinPath({tunevane::parentPath(self), "index.json"}));
    if (!scanner.skipPast("\n \"download_faults\": ") || scanner.nextIs("{}")) return {};
    const std::optional<std::string> faults = scanner.takeThrough("\n }");
    if (!faults) return {};
    const json parsed = json::parse(*faults);
    return parsed.contains(url) ? parsed[url].get<std::string>() : std::string();
  } catch (const json::exception&) {
    return {};
  }
}

// This call's place among the calls of its kind ("download", "search") in the stub's
// folder, counted from 1 across processes: each takes the first number whose marker file
// it can create.
int ordinal(const std::string& self, const std::string& kind) {
  const std::string dir = tunevane::joinPath({tunevane::parentPath(self), "ordinals"});
  std::filesystem::create_directories(fsPath(dir));
  for (int n = 1;; ++n) {
    const std::string marker = tunevane::joinPath({dir, kind + "-" + std::to_string(n)});
    if (std::FILE* file = std::fopen(marker.c_str(), "wx")) {
      std::fclose(file);
      return n;
    }
    if (errno != EEXIST) return 0;  // no exclusive creation here: never refuse
  }
}

void recordArguments(const std::string& self, const std::vector<std::string>& args);

// The refusal for this call, when the environment asks for one after some calls of its
// kind: recorded, then printed as yt-dlp prints it, exit status 1.
std::optional<int> refuseIfAsked(const std::string& self, const std::string& kind,
                                 const char* afterVariable) {
  const char* after = std::getenv(afterVariable);
  if (after == nullptr || *after == '\0' || ordinal(self, kind) <= std::atoi(after)) {
    return std::nullopt;
  }
  recordArguments(self, {"<refused>"});
  const char* text = std::getenv("TUNEVANE_STUB_REFUSAL");
  tunevane::testing::writeStderr(std::string(text ? text : "ERROR: refused") + "\n");
  return 1;
}

int failWith(const std::string& message) {
  tunevane::testing::writeStderr("ERROR: " + message + "\n");
  return 1;
}

// A small file's text without its line end; empty when there is no such file.
std::string readLine(const std::string& path) {
  std::ifstream in(fsPath(path), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fsPath(path), ec);
}

// The held copy's wait: until `stop` exists or its folder is gone with the test's
// temporary files, at most `ms` milliseconds.
void holdUntil(const std::string& stop, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!exists(stop) && exists(tunevane::parentPath(stop)) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The answer to a search: its entries as the index lists them.
int answerSearch(const std::string& self, const tunevane::standin::SearchQuery& query) {
  std::optional<json> entries = findSearchQuickly(self, query.name);
  if (!entries) {
    const json index = readIndex(self);
    if (index.is_discarded()) return failWith("no index.json next to the stub");
    const json searches = index.value("searches", json::object());
    entries = searches.contains(query.name) ? searches[query.name] : json::array();
  }
  tunevane::testing::writeStdout(tunevane::standin::searchAnswer(query, *entries) + "\n");
  return 0;
}

// Pass-through: searches from the index, every other call the real yt-dlp's.
int passThrough(const std::string& self, const std::string& own, const std::string& real,
                const std::vector<std::string>& rest) {
  for (const std::string& arg : rest) {
    if (const auto query = tunevane::standin::parseSearchQuery(arg)) {
      return answerSearch(self, *query);
    }
  }
  std::error_code ec;
  if (fs::equivalent(fsPath(real), fsPath(own), ec)) {
    return failWith("pass-through.txt names the stand-in itself, not the real yt-dlp");
  }
  return tunevane::testing::runInstead(real, rest);
}

void recordArguments(const std::string& self, const std::vector<std::string>& args) {
  const std::string line =
      json(args).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  const std::string path = tunevane::joinPath({tunevane::parentPath(self), "argv.jsonl"});
  // One write per call, so that the lines of parallel calls do not mix.
  if (std::FILE* file = std::fopen(path.c_str(), "ab")) {
    std::setvbuf(file, nullptr, _IOFBF, line.size() + 1);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

// An output template filled as yt-dlp fills it: "%%" is "%", "%(ext)s" the extension, and
// any other "%(field|default)s" its default (the program uses no other fields).
std::string fillTemplate(const std::string& pattern, const std::string& ext) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      out += pattern[i];
    } else if (pattern.compare(i, 2, "%%") == 0) {
      out += '%';
      ++i;
    } else if (pattern.compare(i, 2, "%(") == 0 && pattern.find(")s", i) != std::string::npos) {
      const std::size_t end = pattern.find(")s", i);
      const std::string field = pattern.substr(i + 2, end - i - 2);
      const std::size_t bar = field.find('|');
      out += field == "ext" ? ext : bar == std::string::npos ? "NA" : field.substr(bar + 1);
      i = end + 1;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string fromHex(const std::string& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return out;
}

bool writeBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(fsPath(path), std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  return static_cast<bool>(out);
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

  // The copy a holder leaves running: it only holds the output it shares.
  if (rest.size() == 2 && rest[0] == "--hold-output") {
    holdUntil(rest[1], 60000);
    return 0;
  }
  const std::string own = tunevane::testing::ownExecutablePath();
  if (exists(own + ".fail")) return 3;
  if (const std::string stop = readLine(own + ".holder"); !stop.empty()) {
    if (!tunevane::testing::startLeavingRunning(own, {"--hold-output", stop})) return 4;
  }
  if (const std::string real =
          readLine(tunevane::joinPath({tunevane::parentPath(self), "pass-through.txt"}));
      !real.empty()) {
    return passThrough(self, own, real, rest);
  }

  recordArguments(self, rest);
  // yt-dlp reads a yt-dlp.conf in its working folder: the stand-in records that it found
  // one there, as a yt-dlp would have read it.
  if (std::filesystem::exists("yt-dlp.conf")) {
    writeBytes(tunevane::joinPath({tunevane::parentPath(self), "config-read.log"}),
               "a yt-dlp.conf in the working folder\n");
  }
  // yt-dlp's own updater: the next "--version" answers the tests' current version.
  if (rest.size() == 1 && rest[0] == "-U") {
    if (exists(own + ".update-fails")) {
      return failWith("Unable to write to " + own + "; try running as administrator");
    }
    writeBytes(own + ".version", tunevane::testing::kStubYtDlpVersion);
    tunevane::testing::writeStdout(std::string("Updated yt-dlp to stable@") +
                                   tunevane::testing::kStubYtDlpVersion + "\n");
    return 0;
  }
  if (rest.size() == 1 && rest[0] == "--version") {
    const std::string version = readLine(own + ".version");
    tunevane::testing::writeStdout((version.empty() ? "2023.03.04 (stand-in)" : version) + "\n");
    return 0;
  }

  if (has("-x")) {  // a download: ... -x --audio-format F -o TEMPLATE -- URL
    const std::string format = after("--audio-format");
    const std::string pattern = after("-o");
    const std::string url = rest.back();
    if (const std::optional<int> refused =
            refuseIfAsked(self, "download", "TUNEVANE_STUB_REFUSE_DOWNLOADS_AFTER")) {
      return *refused;
    }
    if (const char* delay = std::getenv("TUNEVANE_STUB_DELAY_MS")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
    }
    if (url.empty() || url == pattern) return failWith("no URL given");
    if (pattern.find("%(ext)s") == std::string::npos) {
      return failWith("output template without %(ext)s");
    }
    const std::string audio = "stand-in " + format + " audio from " + url + "\n";
    std::string fault = downloadFaultFor(self, url);
    if (const char* every = std::getenv("TUNEVANE_STUB_DOWNLOAD_FAULT"); fault.empty() && every) {
      fault = every;
    }
    if (fault == "crash") {
      writeBytes(fillTemplate(pattern, "m4a.part"), audio.substr(0, audio.size() / 2));
      std::abort();
    }
    if (fault == "crash_converting") {  // the fetched audio and half the converted file
      writeBytes(fillTemplate(pattern, "m4a"), audio);
      writeBytes(fillTemplate(pattern, format), audio.substr(0, audio.size() / 2));
      std::abort();
    }
    if (fault == "exit_mid_download") {
      writeBytes(fillTemplate(pattern, "webm.part"), audio.substr(0, audio.size() / 2));
      return failWith("Interrupted by a stand-in fault");
    }
    if (fault == "junk") {
      for (const char* ext : {"m4a", "webm", "opus", "m4a.part", "temp.m4a"}) {
        writeBytes(fillTemplate(pattern, ext), audio);
      }
      return failWith("Postprocessing: stand-in fault, conversion failed");
    }
    if (fault == "out_of_date") {  // as a yt-dlp whose YouTube support is out of date fails
      tunevane::testing::writeStderr("WARNING: [youtube] " + url +
                                     ": nsig extraction failed: Some formats may be missing\n");
      return failWith("[youtube] " + url + ": Requested format is not available");
    }
    if (fault == "fail_first" && after("-f") == "bestaudio/best") {
      return failWith("Requested format is not available");
    }
    const std::string target = fillTemplate(pattern, format);
    return writeBytes(target, audio) ? 0 : failWith("cannot write " + target);
  }

  for (const std::string& arg : rest) {
    if (const auto query = tunevane::standin::parseSearchQuery(arg)) {
      if (const std::optional<int> refused =
              refuseIfAsked(self, "search", "TUNEVANE_STUB_REFUSE_SEARCHES_AFTER")) {
        return *refused;
      }
      return answerSearch(self, *query);
    }
  }
  const json index = readIndex(self);
  if (index.is_discarded()) return failWith("no index.json next to the stub");
  const json playlists = index.value("playlists", json::object());
  if (has("--print")) {  // the title: --skip-download -I 1:1 --print playlist_title -- ID
    const std::string id = rest.back();
    if (!playlists.contains(id)) return failWith("Unsupported URL: " + id);
    const json& playlist = playlists[id];
    tunevane::testing::writeStdout(
        (playlist.contains("title_hex") ? fromHex(playlist["title_hex"].get<std::string>())
                                        : playlist.value("title", "")) +
        "\n");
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
