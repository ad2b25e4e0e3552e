#include "e2e/guard_posix.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/path.h"
#include "platform/fs.h"

namespace tunevane::e2e {

namespace fs = std::filesystem;

namespace {

// The options the program itself passes to yt-dlp before "--", and the values it gives
// them; everything from data comes after "--" (or is the output template after "-o", or
// the file of the stream's report after its template).
const std::set<std::string> kOwnArguments = {
    "--version",    "--encoding", "utf-8", "--skip-download", "-I", "1:1", "--print", "playlist_title", "--flat-playlist",
    "-J",           "-N",              "4",  "-f",  "bestaudio/best", "ba[ext=m4a]/bestaudio/best",
    "-x",           "--audio-format", "mp3", "wav", "--audio-quality", "320K",
    "--print-to-file", "after_move:%(abr)s %(acodec)s %(format_id)s", "--postprocessor-args",
    "ExtractAudio+ffmpeg_o:-c:a pcm_s16le -af aformat=sample_fmts=s16:sample_rates=48000|44100|"
    "32000|24000|22050|16000|12000|11025|8000:channel_layouts=stereo|mono"};

// A file that cannot be opened gives an empty string, so a missing argument record reads as no
// calls at all.
std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace

// GTEST_SKIP returns from SetUp and the test body is not run, so no program starts on a machine
// that has /app/playlists.
void StubbedRun::SetUp() {
  if (platform::statPath("/app/playlists")) GTEST_SKIP() << "/app/playlists exists here";
  fs::copy_file(stubYtDlpProgram(), joinPath({bin_, "yt-dlp"}), fs::copy_options::overwrite_existing);
}

void StubbedRun::startWith(const nlohmann::json& scenario) {
  startStandIn(scenario);
  // Copied after the start and over any earlier copy, so a test that calls startWith again gives
  // the stub the later scenario.
  fs::copy_file(joinPath({state_, "index.json"}), joinPath({bin_, "index.json"}),
                fs::copy_options::overwrite_existing);
}

void StubbedRun::placeSentinels() {
  platform::createDirectories(library());
  for (const std::string& dir : {root_.path(), home_, joinPath({home_, "Desktop"}),
                                 joinPath({home_, "Music"}), parentPath(library())}) {
    platform::createDirectories(dir);
    std::ofstream(joinPath({dir, "sentinel.txt"})) << "keep " << dir << "\n";
  }
  // Taken last so that the sentinels are part of the picture; a file written outside the library
  // after this point counts as a change.
  outside_ = snapshotOutside();
}

std::map<std::string, std::string> StubbedRun::snapshotOutside() const {
  std::map<std::string, std::string> entries;
  const fs::path base(root_.path());
  const fs::path lib(library());
  // These change during a run by design: bin_ holds the stub's argv.jsonl and its index.
  const std::set<fs::path> own = {fs::path(state_), fs::path(bin_), base / "scenario.json"};
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    const fs::path& path = it->path();
    if (path == lib || own.contains(path)) {
      // Skipping the entry alone would still walk into the folder and list its contents.
      it.disable_recursion_pending();
      continue;
    }
    // The link itself is recorded and not its target, so a file replaced by a link to an equal
    // file still shows as changed.
    const auto status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type()));
    if (fs::is_regular_file(status)) {
      // Only regular files carry size and time. A folder is recorded by its kind alone, because
      // its own time moves whenever an entry is added to it.
      what += " " + std::to_string(fs::file_size(path)) + " " +
              std::to_string(fs::last_write_time(path).time_since_epoch().count());
    }
    entries[path.string()] = what;
  }
  return entries;
}

void StubbedRun::expectNothingChangedOutside() const {
  const auto now = snapshotOutside();
  for (const auto& [path, what] : now) {
    const auto before = outside_.find(path);
    EXPECT_TRUE(before != outside_.end()) << "made outside the library: " << path;
    if (before != outside_.end()) {
      EXPECT_EQ(what, before->second) << "changed: " << path;
    }
  }
  // The loop above sees new and changed entries only; a removed one is missing from `now` and has
  // to be looked up from the old picture.
  for (const auto& [path, what] : outside_) {
    EXPECT_TRUE(now.contains(path)) << "removed outside the library: " << path;
  }
}

std::vector<std::vector<std::string>> StubbedRun::ytDlpCalls() const {
  std::vector<std::vector<std::string>> calls;
  std::istringstream lines(readWhole(joinPath({bin_, "argv.jsonl"})));
  for (std::string line; std::getline(lines, line);) {
    calls.push_back(nlohmann::json::parse(line).get<std::vector<std::string>>());
  }
  return calls;
}

void StubbedRun::expectNoOptionFromData() const {
  const auto calls = ytDlpCalls();
  // Without a recorded call the loop below would check nothing and pass.
  EXPECT_FALSE(calls.empty());
  for (const auto& args : calls) {
    if (args == std::vector<std::string>{"--version"}) continue;
    const auto end = std::find(args.begin(), args.end(), "--");
    ASSERT_NE(end, args.end()) << nlohmann::json(args).dump();
    // For -J --flat-playlist -- ID, `end` is at index 2 and end + 2 is the end of the four
    // arguments.
    EXPECT_EQ(end + 2, args.end()) << "one value after \"--\": " << nlohmann::json(args).dump();
    for (auto it = args.begin(); it != end; ++it) {
      // The template holds names from data, so it cannot be in a fixed set; its place is checked
      // instead. The added slash keeps a sibling such as /lib2 from passing for /lib.
      if (*it == "-o" && it + 1 != end) {
        ++it;
        EXPECT_TRUE(it->starts_with(library() + "/")) << *it;
        continue;
      }
      // This option takes two values, the fixed template and then a file. The distance test makes
      // sure that both lie before "--".
      if (*it == "--print-to-file" && end - it > 2) {
        EXPECT_TRUE(kOwnArguments.contains(*++it)) << *it;
        EXPECT_TRUE((++it)->starts_with(library() + "/")) << *it;
        continue;
      }
      EXPECT_TRUE(kOwnArguments.contains(*it))
          << "not the program's own: " << *it << " in " << nlohmann::json(args).dump();
    }
  }
}

// The parts may stand in any order but must share a line; an empty list of parts matches the first
// line.
bool hasLineWith(const std::string& text, const std::vector<std::string>& parts) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    bool all = true;
    for (const std::string& part : parts) all = all && line.find(part) != std::string::npos;
    if (all) return true;
  }
  return false;
}

bool holdsControlCharacters(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for values below 0x20.
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

}  // namespace tunevane::e2e
