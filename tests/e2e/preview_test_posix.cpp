// A preview (--dry-run) against the stand-ins: it names what a run would download,
// delete and remove, and changes nothing; the run after it does just that. And the
// failed-tracks lines of a run whose downloads fail. yt-dlp is the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "e2e/guard_posix.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/text_lines.h"

namespace tunevane::e2e {
namespace {

using nlohmann::json;
using testing::quotedPathField;
namespace fs = std::filesystem;

const std::string kWarm = "37i9dQZF1DXpreviewWarm";
const std::string kSun = "37i9dQZF1DXpreviewSun1";

const std::vector<std::string> kLibrary = {
    "alex/Night/Moon.mp3",   "alex/Night/Stars.mp3",  "alex/Warm/One - A.mp3",
    "alex/Warm/Three - C.mp3", "alex/Warm/Two - B.mp3", "plumo/Sun/Dawn - D.wav"};

int countOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}


// The value of the field `name` in a log line: bare up to the next blank, or quoted with
// its escapes undone.
std::string fieldOf(const std::string& line, const std::string& name) {
  const std::size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  std::size_t i = at + name.size() + 2;
  if (i >= line.size() || line[i] != '"') return line.substr(i, line.find(' ', i) - i);
  std::string value;
  for (++i; i < line.size() && line[i] != '"'; ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return value;
}

std::vector<std::string> linesOf(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t end; (end = out.find('\n', from)) != std::string::npos; from = end + 1) {
    lines.push_back(out.substr(from, end - from));
  }
  return lines;
}

// The steps a preview announced: "delete <file>", "remove <folder>", "list <file>", and
// "download <dj>/<playlist>" once per track.
std::multiset<std::string> announcedSteps(const std::string& out) {
  std::multiset<std::string> steps;
  for (const std::string& line : linesOf(out)) {
    if (line.find("INF Preview: tidying would delete") != std::string::npos) {
      steps.insert("delete " + fieldOf(line, "file"));
    } else if (line.find("INF Preview: the prune would remove") != std::string::npos) {
      steps.insert("remove " + fieldOf(line, "dir"));
    } else if (line.find("INF Preview: a run would rewrite the list") != std::string::npos) {
      steps.insert("list " + fieldOf(line, "file"));
    } else if (line.find("INF Preview of playlist") != std::string::npos) {
      const int tracks = std::stoi(fieldOf(line, "to_download"));
      for (int i = 0; i < tracks; ++i) {
        steps.insert("download " + fieldOf(line, "dj") + "/" + fieldOf(line, "playlist"));
      }
    }
  }
  return steps;
}

class Preview : public StubbedRun {
 protected:
  static json good() {
    json media = json::array();
    for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6"}) {
      media.push_back({{"name", name}, {"ext", "m4a"}, {"seconds", 1}});
    }
    auto track = [](const char* name, const char* artist, const char* media) {
      return json{{"name", name}, {"artists", {artist}}, {"media", media}};
    };
    return {
        {"catalogue",
         {{"api_key", "test-catalogue-key"},
          {"rows",
           {{{"playlist_id", kWarm}, {"dj", "alex"}, {"playlist_name", "Warm"}},
            {{"playlist_id", "{media}/feeds/night.xml"}, {"dj", "alex"}, {"playlist_name", "Night"}},
            {{"playlist_id", kSun}, {"dj", "plumo"}, {"playlist_name", "Sun"}}}}}},
        {"spotify",
         {{"client_id", "0123456789abcdef0123456789abcdef"},
          {"client_secret", "fedcba9876543210fedcba9876543210"},
          {"token", "e2e-access-token"},
          {"playlists",
           {{{"id", kWarm},
             {"name", "Warm"},
             {"tracks", {track("One", "A", "m1"), track("Two", "B", "m2"), track("Three", "C", "m3")}}},
            {{"id", kSun}, {"name", "Sun"}, {"tracks", {track("Dawn", "D", "m6")}}}}}}},
        {"media", media},
        {"feeds",
         {{{"name", "night"},
           {"title", "Night"},
           {"entries", {{{"title", "Moon"}, {"media", "m4"}}, {{"title", "Stars"}, {"media", "m5"}}}}}}},
        {"faults", json::array()}};
  }

  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& [path, size] : libraryFiles()) out.push_back(path);
    return out;
  }

  // Every entry under the test's folder but the stand-ins' own: kind, size and write
  // time, also of folders (their time changes when an entry is made or removed in them).
  std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> entries;
    const std::vector<fs::path> own = {fs::path(state_), fs::path(bin_),
                                       fs::path(root_.path()) / "scenario.json"};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_.path(), ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (std::find(own.begin(), own.end(), it->path()) != own.end()) {
        it.disable_recursion_pending();
        continue;
      }
      const auto status = it->symlink_status();
      std::string what = std::to_string(static_cast<int>(status.type()));
      if (fs::is_regular_file(status)) what += " " + std::to_string(fs::file_size(it->path()));
      what += " " + std::to_string(fs::last_write_time(it->path()).time_since_epoch().count());
      entries[it->path().string()] = what;
    }
    EXPECT_FALSE(ec) << ec.message();
    return entries;
  }

  std::string at(const std::string& relative) const { return joinPath({library(), relative}); }

  // The steps a run took, read from the library before and after it in the same terms as
  // announcedSteps: entries of a playlist folder that went, playlist folders that went,
  // lists written anew, and new audio files by their folder (named as its playlist here).
  std::multiset<std::string> stepsTaken(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) const {
    std::multiset<std::string> steps;
    const fs::path base(library());
    auto depth = [&base](const std::string& path) {
      const fs::path relative = fs::path(path).lexically_relative(base);
      if (relative.empty() || *relative.begin() == "..") return 0;
      return static_cast<int>(std::distance(relative.begin(), relative.end()));
    };
    for (const auto& [path, what] : before) {
      if (after.contains(path)) continue;
      if (depth(path) == 2) steps.insert("remove " + path);
      if (depth(path) == 3 && after.contains(fs::path(path).parent_path().string())) {
        steps.insert("delete " + path);
      }
    }
    for (const auto& [path, what] : after) {
      const bool list = path.ends_with(".m3u8") || path.ends_with("rekordbox.xml");
      auto was = before.find(path);
      if (list && (was == before.end() || was->second != what)) steps.insert("list " + path);
      if (!list && depth(path) == 3 && was == before.end()) {
        const fs::path folder = fs::path(path).parent_path();
        steps.insert("download " + folder.parent_path().filename().string() + "/" +
                     folder.filename().string());
      }
    }
    return steps;
  }

  void write(const std::string& relative, const std::string& text) const {
    ASSERT_TRUE(platform::createDirectories(parentPath(at(relative))));
    std::ofstream(at(relative), std::ios::binary) << text;
  }

  // The stand-in yt-dlp's download calls so far.
  int downloads() const {
    int count = 0;
    for (const auto& args : ytDlpCalls()) count += std::find(args.begin(), args.end(), "-x") != args.end();
    return count;
  }
};

TEST_F(Preview, NamesWhatARunWouldChangeChangesNothingAndTheRunDoesIt) {
  startWith(good());
  const ProgramRun fill = runProgram();
  ASSERT_EQ(files(), kLibrary) << fill.out;

  // A missing track, a file of no track, junk (a file and a download's folder), a
  // playlist folder the catalogue dropped, and a playlist whose folder is gone.
  ASSERT_TRUE(platform::removeFile(at("alex/Warm/Two - B.mp3")));
  write("alex/Warm/Extra - X.mp3", "no track of the playlist\n");
  write("alex/Night/Moon.m4a", "half a download\n");
  write("alex/Night/Stars.mp3.part/Stars.m4a.part", "half a download\n");
  write("alex/Gone/Old.mp3", "from a dropped playlist\n");
  fs::remove_all(at("plumo/Sun"));
  const int downloadsBefore = downloads();
  const auto before = tree();

  const ProgramRun preview = runProgram({}, {"--dry-run"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_EQ(tree(), before) << preview.out;
  EXPECT_EQ(downloads(), downloadsBefore);
  const std::vector<std::vector<std::string>> lines = {
      {"INF Preview of playlist dj=alex playlist=Warm to_delete=1 to_download=1"},
      {"INF Preview: tidying would delete", quotedPathField("file", at("alex/Warm/Extra - X.mp3"))},
      {"INF Preview of playlist dj=alex playlist=Night to_delete=2 to_download=0"},
      {"INF Preview: tidying would delete", testing::pathField("file", at("alex/Night/Moon.m4a"))},
      {"INF Preview: tidying would delete",
       testing::pathField("file", at("alex/Night/Stars.mp3.part"))},
      {"INF Preview of playlist dj=plumo playlist=Sun to_delete=0 to_download=1"},
      {"INF Preview: the prune would remove", testing::pathField("dir", at("alex/Gone"))},
      {"INF Preview: 2 tracks to download, 3 files to delete, 1 folders to remove; nothing was "
       "changed."},
      {"INF Press Enter to exit..."},
  };
  std::size_t from = 0;
  for (const auto& parts : lines) {
    const std::size_t found = [&] {
      for (std::size_t i = from; i < preview.out.size();) {
        const std::size_t end = preview.out.find('\n', i);
        const std::string line = preview.out.substr(i, end - i);
        if (hasLineWith(line, parts)) return i;
        if (end == std::string::npos) break;
        i = end + 1;
      }
      return std::string::npos;
    }();
    ASSERT_NE(found, std::string::npos) << parts[0] << " in order\n" << preview.out;
    from = found + 1;
  }
  EXPECT_FALSE(preview.logHas("Total tracks to download")) << preview.out;
  EXPECT_FALSE(preview.logHas("removed")) << preview.out;
  // Of the lists for DJ software only the one of the folder that is gone would change:
  // the missing track is taken as downloaded, and the collection holds the same tracks.
  EXPECT_TRUE(hasLineWith(preview.out, {"INF Preview: a run would rewrite the list",
                                        testing::pathField("file", at("plumo/Sun/Sun.m3u8"))}))
      << preview.out;
  EXPECT_EQ(countOf(preview.out, "would rewrite"), 1) << preview.out;

  // The run does what the preview said, step by step, and nothing else.
  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(stepsTaken(before, tree()), announcedSteps(preview.out)) << preview.out << run.out;
  EXPECT_EQ(files(), kLibrary) << run.out;
  EXPECT_TRUE(run.logHas("WRN Total tracks to download: 2")) << run.out;
  EXPECT_TRUE(hasLineWith(run.out, {"WRN removed track not present in DB", "Extra - X.mp3"}));
  EXPECT_TRUE(hasLineWith(run.out, {"WRN removed orphan playlist directory not present in DB",
                                    testing::pathField("dir", at("alex/Gone"))}));
  EXPECT_FALSE(fs::exists(at("alex/Night/Stars.mp3.part")));
  EXPECT_FALSE(run.logHas("Failed tracks")) << run.out;

  // Nothing is left to change.
  const auto done = tree();
  const ProgramRun again = runProgram({}, {"-n"});
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_TRUE(again.logHas(
      "INF Preview: 0 tracks to download, 0 files to delete, 0 folders to remove; nothing was "
      "changed."))
      << again.out;
  EXPECT_FALSE(again.logHas("would rewrite")) << again.out;
  EXPECT_EQ(tree(), done);
}

// A library folder that does not exist yet: the preview names every track and makes no
// folder, not even the library's.
TEST_F(Preview, OfAnEmptyHomeMakesNoFolder) {
  startWith(good());
  const auto before = tree();
  const ProgramRun preview = runProgram({}, {"-n"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_TRUE(preview.logHas(
      "INF Preview: 6 tracks to download, 0 files to delete, 0 folders to remove; nothing was "
      "changed."))
      << preview.out;
  EXPECT_FALSE(preview.logHas("ERR")) << preview.out;
  EXPECT_EQ(tree(), before);
  EXPECT_FALSE(fs::exists(library()));
}

// One track has no search result, one fails both tries (beside yt-dlp's cause and error):
// each is named under its playlist after the summary, and the stand-in yt-dlp (2023.03.04) is named as old.
TEST_F(Preview, FailedTracksAreNamedAfterTheSummary) {
  json data = good();
  data["spotify"]["playlists"][0]["tracks"][1]["media"] = "";  // "Two" finds nothing
  for (auto& media : data["media"]) {
    if (media["name"] == "m5") media["ytdlp_fault"] = "crash";  // "Stars" fails twice
  }
  startWith(data);
  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  const std::vector<std::string> lines = testing::splitLines(run.out);
  auto index = [&](const std::string& part) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].find(part) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  };
  const std::string stale = "days old; the video service changes often and an old yt-dlp";
  const int repeated = index("INF Repeated tracks: 0");
  const int failed = index("WRN Failed tracks: 2");
  ASSERT_GE(repeated, 0) << run.out;
  ASSERT_EQ(failed, repeated + 1) << run.out;
  ASSERT_LT(static_cast<std::size_t>(failed + 3), lines.size());
  EXPECT_THAT(lines[failed + 1], ::testing::EndsWith(
      "WRN failed track dj=alex playlist=Warm reason=\"no search result\" track=\"Two - B\""));
  EXPECT_THAT(lines[failed + 2], ::testing::EndsWith(
      "WRN failed track error=\"signal: aborted\" cause=\"other yt-dlp error\" dj=alex "
      "playlist=Night reason=\"both tries failed\" track=Stars"));
  EXPECT_THAT(lines[failed + 3], ::testing::HasSubstr("WRN yt-dlp is "));
  EXPECT_THAT(lines[failed + 3], ::testing::HasSubstr(stale));
  // The same warning follows the version report at the start.
  const int ffmpeg = index("INF ffmpeg available ffmpeg=ffmpeg");
  ASSERT_GE(ffmpeg, 0);
  EXPECT_THAT(lines[ffmpeg + 1], ::testing::HasSubstr(stale));
  EXPECT_EQ(lines[ffmpeg + 1].substr(lines[ffmpeg + 1].find("WRN")),
            lines[failed + 3].substr(lines[failed + 3].find("WRN")));
}

}  // namespace
}  // namespace tunevane::e2e
