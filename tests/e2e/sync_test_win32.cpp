// Whole runs of the Windows program (under Wine here) against the stand-in services. The
// real yt-dlp and ffmpeg are Linux programs, so the stand-in yt-dlp.exe and ffmpeg.exe
// come first on the program's PATH; the stand-in yt-dlp answers searches and listings from
// the stand-ins' index and writes a small file for each download. The program starts in a
// folder where files are planted to be run or read by mistake.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/path.h"
#include "e2e/e2e_fixture.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

fs::path fsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }
std::string utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Every file after a first sync of scenarios/windows.json. "deep-house" is the folder that
// existed before under another letter case than the catalogue's "Deep-House"; "Vibes" is
// where Windows puts a folder named "Vibes..."; the playlist named "Aux" (a device name on
// Windows) has no folder; "Chill | Lo-fi: Vol 2?" gets "-" for each character Windows
// refuses in names, and its two tracks whose names differ only in letter case share one
// file, fetched once.
// Each playlist folder also holds its list for DJ software, and the library its rekordbox
// collection.
const std::vector<std::string> kLibrary = {
    "alex/Afterhours/Afterhours.m3u8",
    "alex/Afterhours/Neon Rain.mp3",
    "alex/Afterhours/Ночной город.mp3",
    "alex/Around-the-World/AC-DC- Back in Black- - Cover Band.mp3",
    "alex/Around-the-World/Around-the-World.m3u8",
    "alex/Around-the-World/Eple - Röyksopp.mp3",
    "alex/Around-the-World/Halo - Beyoncé.mp3",
    "alex/Around-the-World/夜に駆ける - YOASOBI.mp3",
    "alex/Chill---Lo-fi--Vol-2-/100% x$y%PATH%z - Lo-fi Crew.mp3",
    "alex/Chill---Lo-fi--Vol-2-/Chill---Lo-fi--Vol-2-.m3u8",
    "alex/Chill---Lo-fi--Vol-2-/Rain Walk - Mo Ku.mp3",
    "alex/Vibes/Slow Tide - Kai Mori, Lena Voss.mp3",
    "alex/Vibes/Vibes.m3u8",
    "alex/deep-house/Deep-House.m3u8",
    "alex/deep-house/Groove Theory - Kerri Lane.mp3",
    "alex/deep-house/Late Night - Mira Sol.mp3",
    "alex/deep-house/Third Floor - Kai Mori.mp3",
    "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav",
    "plumo/Sunset-Café/Sunset-Café.m3u8",
    "rekordbox.xml",
};

// Made before the first run, in "deep-house": two of the three tracks of "Deep-House".
const std::vector<std::string> kExisting = {
    "alex/deep-house/Groove Theory - Kerri Lane.mp3",
    "alex/deep-house/Late Night - Mira Sol.mp3",
};

// The error lines of a run's log.
std::vector<std::string> errorLines(const std::string& log) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(" ERR ") != std::string::npos) out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Only the playlist named "Aux" fails, before anything is made, tidied or downloaded for it.
const auto kOnlyTheDeviceNameFails = ElementsAre(
    HasSubstr("ERR playlist name is not a usable folder name name=Aux owner=alex "
              "playlist_id=37i9dQZF1DXwinDevice07"),
    HasSubstr("ERR Error initializing playlist "
              "error=\"playlist name is not a usable folder name\""));

struct Entry {
  bool folder = false;
  std::string bytes;
  fs::file_time_type written;
  bool operator==(const Entry&) const = default;
};

class WindowsSync : public EndToEnd {
 protected:
  void SetUp() override {
    fs::copy_file(fsPath(stubYtDlpProgram()), fsPath(joinPath({bin_, "yt-dlp.exe"})));
    fs::copy_file(fsPath(stubFfmpegProgram()), fsPath(joinPath({bin_, "ffmpeg.exe"})));
    plantInTheLaunchFolder();
  }

  // What a hostile download could leave in Downloads, where a double-clicked program
  // starts: a where.bat that `cmd /c where` would run and that names the planted ffmpeg;
  // an ffmpeg.exe (a copy of the stand-in yt-dlp, which records every start in an
  // argv.jsonl beside itself); a yt-dlp.conf, which the stand-in yt-dlp reports reading
  // when it finds one in its working folder.
  void plantInTheLaunchFolder() {
    testing::writeFile(joinPath({launch_, "where.bat"}),
                       "@echo off\r\n"
                       "echo ran> \"%~dp0where-bat-ran.txt\"\r\n"
                       "echo %~dp0ffmpeg.exe\r\n");
    fs::copy_file(fsPath(stubYtDlpProgram()), fsPath(joinPath({launch_, "ffmpeg.exe"})));
    testing::writeFile(joinPath({launch_, "yt-dlp.conf"}), "--exec \"cmd /c echo ran\"\n");
  }

  // Nothing planted in the launch folder ran or was read.
  void expectThePlantedFilesUnused(const std::string& log) {
    EXPECT_FALSE(fs::exists(fsPath(joinPath({launch_, "where-bat-ran.txt"})))) << log;
    EXPECT_FALSE(fs::exists(fsPath(joinPath({launch_, "argv.jsonl"})))) << log;
    EXPECT_FALSE(fs::exists(fsPath(joinPath({bin_, "config-read.log"})))) << log;
  }

  // The stand-ins, and their index beside the stand-in yt-dlp.
  void start(const nlohmann::json& data) {
    startStandIn(data);
    // MinGW's copy_file refuses to overwrite, whatever the options say.
    std::error_code gone;
    fs::remove(fsPath(joinPath({bin_, "index.json"})), gone);
    fs::copy_file(fsPath(joinPath({state_, "index.json"})), fsPath(joinPath({bin_, "index.json"})),
                  fs::copy_options::overwrite_existing);
  }

  // Every folder and file under the library, with its write time and a file's bytes.
  std::map<std::string, Entry> tree() const {
    std::map<std::string, Entry> out;
    const fs::path base = fsPath(library());
    for (const auto& item : fs::recursive_directory_iterator(base)) {
      Entry entry;
      entry.folder = item.is_directory();
      if (!entry.folder) entry.bytes = testing::readFile(utf8(item.path()));
      entry.written = item.last_write_time();
      out[utf8(fs::relative(item.path(), base))] = entry;
    }
    return out;
  }

  static std::string bytesOf(const std::map<std::string, Entry>& tree, const std::string& path) {
    const auto found = tree.find(path);
    return found == tree.end() ? "(missing)" : found->second.bytes;
  }

  static std::vector<std::string> filesOf(const std::map<std::string, Entry>& tree) {
    std::vector<std::string> out;
    for (const auto& [path, entry] : tree) {
      if (!entry.folder) out.push_back(path);
    }
    return out;
  }
};

TEST_F(WindowsSync, FirstSyncFillsTheLibraryAndASecondRunChangesNothing) {
  for (const std::string& path : kExisting) {
    const std::string file = joinPath({library(), path});
    ASSERT_TRUE(platform::createDirectories(parentPath(file)));
    testing::writeFile(file, "audio kept from an earlier run\n");
  }
  start(scenario("windows.json"));

  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // The planted ffmpeg.exe is refused by the lookup, which then goes on through winget,
  // `where` and the registry: every step a planted file could have taken part in.
  EXPECT_TRUE(first.logHas("INF ffmpeg not found; resetting winget sources")) << first.out;
  EXPECT_TRUE(first.logHas("WRN ffmpeg still NOT available in PATH.")) << first.out;
  expectThePlantedFilesUnused(first.out);
  const auto filled = tree();
  EXPECT_EQ(filesOf(filled), kLibrary) << first.out;
  EXPECT_FALSE(filled.contains("alex/Deep-House")) << "a second folder beside deep-house";
  EXPECT_THAT(errorLines(first.out), kOnlyTheDeviceNameFails) << first.out;
  // Only what was missing was fetched; the earlier files are untouched.
  EXPECT_TRUE(first.logHas("WRN Total tracks to download: 11")) << first.out;
  EXPECT_TRUE(first.logHas("INF Repeated tracks: 1")) << first.out;
  for (const std::string& path : kExisting) {
    EXPECT_EQ(bytesOf(filled, path), "audio kept from an earlier run\n") << path;
  }
  EXPECT_THAT(bytesOf(filled, "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav"),
              HasSubstr("stand-in wav audio"));
  EXPECT_THAT(bytesOf(filled, "alex/Around-the-World/Halo - Beyoncé.mp3"),
              HasSubstr("stand-in mp3 audio"));

  // The collection's addresses carry the drive letter; the lists name files beside them.
  const std::string base = library();
  std::string address = "file://localhost/" + base + "/alex/Chill---Lo-fi--Vol-2-/";
  for (char& c : address) c = c == '\\' ? '/' : c;
  EXPECT_THAT(bytesOf(filled, "rekordbox.xml"),
              HasSubstr("Location=\"" + address + "100%25%20x%24y%25PATH%25z%20-%20Lo-fi%20Crew.mp3\""));
  EXPECT_THAT(bytesOf(filled, "alex/Chill---Lo-fi--Vol-2-/Chill---Lo-fi--Vol-2-.m3u8"),
              HasSubstr("\n100% x$y%PATH%z - Lo-fi Crew.mp3\n"));

  // The log names Windows paths: a drive letter, backslashes, non-ASCII names intact.
  ASSERT_GE(base.size(), 3u);
  EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(base[0])) && base.substr(1, 2) == ":\\")
      << base;
  EXPECT_EQ(base.find('/'), std::string::npos) << base;
  EXPECT_TRUE(first.logHas("INF Using playlists directory " +
                           testing::quotedPathField("playlists_dir", base)))
      << first.out;
  EXPECT_TRUE(first.logHas(
      "INF ✔ downloaded " +
      testing::quotedPathField(
          "path", joinPath({base, "alex", "Around-the-World", "Halo - Beyoncé.mp3"}))))
      << first.out;

  // Second run: nothing downloaded; not one folder, file, byte or write time changed.
  const ProgramRun second = runProgram();
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  expectThePlantedFilesUnused(second.out);
  EXPECT_TRUE(second.logHas("WRN Total tracks to download: 0")) << second.out;
  EXPECT_FALSE(second.logHas("INF downloading")) << second.out;
  EXPECT_FALSE(second.logHas("removed")) << second.out;
  EXPECT_THAT(errorLines(second.out), kOnlyTheDeviceNameFails) << second.out;
  EXPECT_EQ(tree(), filled) << second.out;

  // The service reverses "Around the World": its list follows, no audio file is rewritten.
  nlohmann::json data = scenario("windows.json");
  auto& tracks = data["spotify"]["playlists"][0]["tracks"];
  tracks = nlohmann::json(std::vector<nlohmann::json>(tracks.rbegin(), tracks.rend()));
  start(data);
  const ProgramRun reordered = runProgram();
  ASSERT_EQ(reordered.exitCode, 0) << reordered.out << reordered.err;
  const auto after = tree();
  const std::string list = bytesOf(after, "alex/Around-the-World/Around-the-World.m3u8");
  EXPECT_LT(list.find("AC-DC- Back in Black- - Cover Band.mp3"), list.find("Halo - Beyoncé.mp3"))
      << list;
  EXPECT_NE(list, bytesOf(filled, "alex/Around-the-World/Around-the-World.m3u8"));
  for (const auto& [path, entry] : filled) {
    if (entry.folder || path.ends_with(".m3u8") || path == "rekordbox.xml") continue;
    EXPECT_TRUE(after.contains(path) && after.at(path) == entry) << path;
  }
  // A preview after the service changes back names the list and changes nothing.
  start(scenario("windows.json"));
  const ProgramRun preview = runProgram({}, {"--dry-run"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_TRUE(preview.logHas("INF Preview: a run would rewrite the list")) << preview.out;
  EXPECT_EQ(tree(), after) << preview.out;
}

// The arguments of every stand-in yt-dlp call so far, one JSON array a line, in order.
std::vector<std::string> ytDlpCalls(const std::string& bin) {
  std::vector<std::string> out;
  const std::string text = testing::readFile(joinPath({bin, "argv.jsonl"}));
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::size_t firstWith(const std::vector<std::string>& lines, const std::string& part) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find(part) != std::string::npos) return i;
  }
  return lines.size();
}

// The stand-in yt-dlp is a stale program of its own (2023): the first run has it update
// itself before its first search. Every download then fails as a yt-dlp whose YouTube
// support is out of date: the summary says so, a preview says that a run would update it,
// and the next run updates it again although it is recent.
TEST_F(WindowsSync, AStaleYtDlpIsUpdatedBeforeTheFirstSearchAndAgainAfterAnOutOfDateFailure) {
  // The state of the upkeep, kept apart from other tests' runs in this prefix.
  setEnv("LOCALAPPDATA", joinPath({home_, "AppData", "Local"}));
  setEnv("TUNEVANE_STUB_DOWNLOAD_FAULT", "out_of_date");
  start(scenario("windows.json"));

  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const std::string ytDlp = joinPath({bin_, "yt-dlp.exe"});
  EXPECT_TRUE(first.logHas("INF yt-dlp is ")) << first.out;
  EXPECT_TRUE(first.logHas(" days old; updating it with its own updater (" + ytDlp + " -U)"))
      << first.out;
  EXPECT_TRUE(first.logHas("INF yt-dlp upgraded yt_dlp_version=2099.01.01-stub")) << first.out;
  std::vector<std::string> calls = ytDlpCalls(bin_);
  const std::size_t update = firstWith(calls, "[\"-U\"]");
  ASSERT_LT(update, calls.size());
  EXPECT_LT(update, firstWith(calls, "ytsearch"));
  EXPECT_TRUE(first.logHas("yt-dlp's YouTube support is out of date")) << first.out;
  EXPECT_TRUE(first.logHas("what to do: the next run upgrades yt-dlp before its first search"))
      << first.out;

  const ProgramRun preview = runProgram({}, {"--dry-run"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_TRUE(preview.logHas("INF yt-dlp's YouTube support failed in the last run; updating it "
                             "with its own updater"))
      << preview.out;
  EXPECT_TRUE(preview.logHas("WRN Preview: yt-dlp -U is not run; a run would upgrade yt-dlp"))
      << preview.out;
  calls = ytDlpCalls(bin_);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "[\"-U\"]"), 1);

  testing::writeFile(ytDlp + ".version", "2099.01.01-recent");
  setEnv("TUNEVANE_STUB_DOWNLOAD_FAULT", "");
  const ProgramRun next = runProgram();
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_TRUE(next.logHas("INF yt-dlp's YouTube support failed in the last run; updating it "
                          "with its own updater (" + ytDlp + " -U)"))
      << next.out;
  EXPECT_TRUE(next.logHas("INF yt-dlp upgraded yt_dlp_version=2099.01.01-stub")) << next.out;
  EXPECT_FALSE(next.logHas("out of date")) << next.out;
}

}  // namespace
}  // namespace tunevane::e2e
