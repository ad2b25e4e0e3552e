// Whole runs on Linux with the real yt-dlp and ffmpeg: yt-dlp reads the stand-in feed as
// a playlist and downloads the stand-in media; its searches, which cannot reach the video
// service, are answered by the stand-in yt-dlp in pass-through, which hands it the rest.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>
#include <fstream>
#include <set>

#include "core/path.h"
#include "core/short_hash.h"
#include "e2e/e2e_fixture.h"
#include "e2e/process_group.h"
#include "library/crate_text.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/log_capture.h"
#include "support/run_tool.h"

namespace tunevane::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using ::testing::_;
namespace fs = std::filesystem;

// Every file of a first sync of scenarios/library.json; the private playlist has none.
const std::vector<std::string> kLibrary = {
    "alex/Afterhours/Last Train Home.mp3",
    "alex/Afterhours/Neon Rain.mp3",
    "alex/Warm-Up---Early/AC-DC- Back in Black- - Cover Band.mp3",
    "alex/Warm-Up---Early/Morning Light - Aurora Lane.mp3",
    "alex/Warm-Up---Early/Slow Tide - Kai Mori, Lena Voss.mp3",
    "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav",
    "plumo/Sunset-Café/Golden Hour - Mira Sol.wav",
};

std::string stripColour(std::string text) {
  for (std::size_t at; (at = text.find('\x1b')) != std::string::npos;) {
    const std::size_t end = text.find('m', at);
    text.erase(at, end == std::string::npos ? std::string::npos : end - at + 1);
  }
  return text;
}

// "mp3" or "wav" by the file's first bytes, else "".
std::string audioKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  in.read(head, sizeof head);
  const std::string bytes(head, sizeof head);
  if (bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WAVE") return "wav";
  if (bytes.starts_with("ID3") ||
      (static_cast<unsigned char>(head[0]) == 0xFF && (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0)) {
    return "mp3";
  }
  return "";
}

using testing::runTool;

// The file's container tags as ffprobe reads them (the encoder's own left out).
std::map<std::string, std::string> tagsIn(const std::string& file) {
  const platform::ProcessResult probed = runTool(
      "ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "json", "file:" + file});
  EXPECT_TRUE(probed.status) << probed.err;
  std::map<std::string, std::string> tags;
  const auto json = nlohmann::json::parse(probed.out, nullptr, false);
  if (json.is_discarded()) return tags;
  const nlohmann::json found =
        json.value("format", nlohmann::json::object()).value("tags", nlohmann::json::object());
    for (const auto& [key, value] : found.items()) {
    if (key != "encoder") tags[key] = value.get<std::string>();
  }
  return tags;
}

// The embedded picture's bytes, or empty when the file has none.
std::string pictureIn(const std::string& file, const std::string& scratch) {
  const platform::ProcessResult extracted =
      runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", "file:" + file, "-map",
                         "0:v", "-c", "copy", "-f", "image2pipe", "file:" + scratch});
  if (!extracted.status) return {};
  std::ifstream in(scratch, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The mean level in dB of what the file holds above 17.5 kHz (where an AAC stream at
// 128 kb/s or a variable-rate MP3 has nothing left), or NaN when ffmpeg cannot tell.
double levelAbove17k5(const std::string& file) {
  const platform::ProcessResult measured = runTool(
      "ffmpeg", {"-nostdin", "-i", "file:" + file, "-af",
                 "highpass=f=17500,highpass=f=17500,highpass=f=17500,volumedetect", "-f", "null", "-"});
  const std::size_t at = measured.err.find("mean_volume: ");
  if (!measured.status || at == std::string::npos) return std::nan("");
  return std::stod(measured.err.substr(at + 13));
}

// The bit rate (kb/s) of every MPEG-1 Layer III frame of an MP3, walked header by header
// after its ID3v2 tag; empty when the frames cannot be walked to the end.
std::vector<int> mp3FrameBitrates(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  std::size_t at = 0;
  if (bytes.starts_with("ID3") && bytes.size() >= 10) {
    at = 10 + (std::size_t(byte(6)) << 21 | std::size_t(byte(7)) << 14 | std::size_t(byte(8)) << 7 | byte(9));
  }
  static constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
  static constexpr int kRates[] = {44100, 48000, 32000, 0};
  std::vector<int> rates;
  while (at + 4 <= bytes.size() && bytes.compare(at, 3, "TAG") != 0) {
    // Sync, MPEG-1, Layer III.
    if (byte(at) != 0xFF || (byte(at + 1) & 0xFE) != 0xFA) return {};
    const int kbps = kKbps[byte(at + 2) >> 4];
    const int rate = kRates[(byte(at + 2) >> 2) & 3];
    if (kbps == 0 || rate == 0) return {};
    rates.push_back(kbps);
    at += 144 * kbps * 1000 / rate + ((byte(at + 2) >> 1) & 1);
  }
  return at == bytes.size() || bytes.compare(at, 3, "TAG") == 0 ? rates : std::vector<int>{};
}

template <typename Value>
std::vector<std::string> keys(const std::map<std::string, Value>& files) {
  std::vector<std::string> out;
  for (const auto& [path, value] : files) out.push_back(path);
  return out;
}

// The "fmt " chunk's format tag, channels, sample rate and bits, walked chunk by chunk.
std::vector<long> wavFormat(const std::string& path);

class LinuxSync : public EndToEnd {
 protected:
  void SetUp() override {
    if (platform::statPath("/app/playlists")) GTEST_SKIP() << "/app/playlists exists here";
    const auto real = platform::findProgram("yt-dlp");
    ASSERT_TRUE(real) << "yt-dlp is not installed";
    ASSERT_TRUE(platform::findProgram("ffmpeg")) << "ffmpeg is not installed";
    // The stand-in in pass-through, answering from the index of whichever scenario the
    // stand-in services run at the time.
    fs::copy_file(stubYtDlpProgram(), joinPath({bin_, "yt-dlp"}), fs::copy_options::overwrite_existing);
    fs::create_symlink(joinPath({state_, "index.json"}), joinPath({bin_, "index.json"}));
    testing::writeFile(passThrough(), *real + "\n");
  }

  std::string passThrough() const { return joinPath({bin_, "pass-through.txt"}); }

  // What the first sync of scenarios/library.json writes into each file's tags: the
  // Spotify tracks their album and the cover the album names (none where it answers 404),
  // the feed's entries their title and the feed's title, the WAVs their RIFF INFO list.
  void expectTagged() {
    const std::string cover = readStateFile("media/covers/warmup.jpg");
    ASSERT_FALSE(cover.empty());
    struct Expected {
      std::string path;
      std::map<std::string, std::string> tags;
      bool withCover;
    };
    const std::vector<Expected> expected = {
        {"alex/Warm-Up---Early/Morning Light - Aurora Lane.mp3",
         {{"title", "Morning Light"}, {"artist", "Aurora Lane"}, {"album", "Early Light"},
          {"album_artist", "Aurora Lane, Various"}, {"date", "2019-06-21"}, {"track", "1"},
          {"disc", "1"}, {"TSRC", "QZES71900001"}},
         true},
        {"alex/Warm-Up---Early/Slow Tide - Kai Mori, Lena Voss.mp3",
         {{"title", "Slow Tide"}, {"artist", "Kai Mori, Lena Voss"}, {"album", "Early Light"},
          {"album_artist", "Kai Mori, Lena Voss"}, {"date", "2019-06-21"}, {"track", "2"},
          {"disc", "1"}},
         true},
        {"alex/Warm-Up---Early/AC-DC- Back in Black- - Cover Band.mp3",
         {{"title", "AC/DC: Back in Black?"}, {"artist", "Cover Band"},
          {"album", "Stand-in Album"}, {"album_artist", "Cover Band"}, {"date", "2024-03-01"},
          {"track", "3"}, {"disc", "1"}},
         false},
        {"alex/Afterhours/Neon Rain.mp3", {{"title", "Neon Rain"}, {"album", "Afterhours"}}, false},
        {"plumo/Sunset-Café/Golden Hour - Mira Sol.wav",
         {{"title", "Golden Hour"}, {"artist", "Mira Sol"}, {"album", "Sunset Sessions"},
          {"date", "2020"}, {"track", "1"}},
         false},
    };
    for (const Expected& file : expected) {
      SCOPED_TRACE(file.path);
      const std::string path = joinPath({library(), file.path});
      EXPECT_EQ(tagsIn(path), file.tags);
      EXPECT_EQ(pictureIn(path, joinPath({root_.path(), "picture.out"})),
                file.withCover ? cover : std::string());
    }
  }

  std::string readStateFile(const std::string& relative) const {
    std::ifstream in(joinPath({state_, relative}), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Two streams of one recording as the video service offers them: Opus at 160 kb/s that
  // keeps the band up to 20 kHz, and AAC at 128 kb/s cut at 16 kHz. An MP3 and a WAV of
  // the library's first sync are made from them.
  static void offerTwoStreams(nlohmann::json& data) {
    const auto noise = [](const char* name, const char* ext, int kbps) {
      return nlohmann::json{{"name", name}, {"ext", ext}, {"seconds", 2}, {"noise", true},
                            {"channels", 2}, {"kbps", kbps}};
    };
    data["media"].push_back(noise("opus-160", "webm", 160));
    data["media"].push_back(noise("aac-128", "m4a", 128));
    data["media"].back()["lowpass"] = 16000;
    data["media"].push_back({{"name", "streams"}, {"ext", "mpd"}, {"seconds", 2},
                             {"streams", {"aac-128", "opus-160"}}});
    data["feeds"][0]["entries"][1]["media"] = "streams";               // Last Train Home
    data["spotify"]["playlists"][1]["tracks"][1]["media"] = "streams";  // Café del Mar
  }

  // The files made from the two streams took the Opus one, and lost nothing of its band:
  // the MP3 at a constant 320 kb/s, the WAV as plain PCM at its rate.
  void expectTheBestStreamWhole(const ProgramRun& run) {
    const double source = levelAbove17k5(joinPath({state_, "media", "opus-160.webm"}));
    const double cut = levelAbove17k5(joinPath({state_, "media", "aac-128.m4a"}));
    ASSERT_GT(source - cut, 6.0) << "the AAC stream should lack the band: " << source << " " << cut;
    const std::string mp3 = joinPath({library(), "alex/Afterhours/Last Train Home.mp3"});
    const std::string wav = joinPath({library(), "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav"});
    for (const std::string& file : {mp3, wav}) {
      SCOPED_TRACE(file);
      const double level = levelAbove17k5(file);
      EXPECT_NEAR(level, source, 6.0) << "dB above 17.5 kHz";
      EXPECT_TRUE(run.logHas("DBG stream taken bitrate=160k codec=opus format=opus-160 " +
                             testing::quotedPathField("path", file)))
          << run.out;
    }
    const std::vector<int> frames = mp3FrameBitrates(mp3);
    EXPECT_GT(frames.size(), 50u);
    EXPECT_EQ(std::set<int>(frames.begin(), frames.end()), std::set<int>{320});
    EXPECT_EQ(wavFormat(wav), (std::vector<long>{1, 2, 48000, 16}));
  }

  void expectNoJunk() {
    for (const auto& [path, size] : libraryFiles()) {
      EXPECT_TRUE(path.ends_with(".mp3") || path.ends_with(".wav")) << "left behind: " << path;
    }
  }
};

TEST_F(LinuxSync, FirstSyncFillsTheLibraryAndASecondRunChangesNothing) {
  // yt-dlp reads a yt-dlp.conf in its working folder; one in the folder the program was
  // started from is never read, so its command never runs.
  const std::string marker = joinPath({root_.path(), "planted-config-ran"});
  testing::writeFile(joinPath({launch_, "yt-dlp.conf"}), "--exec \"touch " + marker + "\"\n");
  nlohmann::json data = scenario("library.json");
  offerTwoStreams(data);
  startStandIn(data);
  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  EXPECT_FALSE(fs::exists(marker)) << "the yt-dlp.conf of the launch folder was read";
  expectTheBestStreamWhole(first);

  const auto files = libraryFiles();
  EXPECT_EQ(keys(files), kLibrary) << first.out;
  for (const std::string& path : kLibrary) {
    EXPECT_EQ(audioKind(joinPath({library(), path})), path.substr(path.size() - 3)) << path;
  }
  EXPECT_FALSE(fs::exists(joinPath({library(), "plumo", "Private-Crate"})));
  EXPECT_TRUE(first.logHas("WRN Total tracks to download: 7")) << first.out;
  EXPECT_TRUE(first.logHas("WRN private playlist downloading is DISABLED! ✘ playlistId=37i9dQZF1DXdemoHidden3"));

  // The services saw what they expect: one token request with the client credentials,
  // one catalogue read with the key, bearer-token playlist and page requests.
  const auto token = first.requestsOf("accounts");
  ASSERT_EQ(token.size(), 1u);
  EXPECT_EQ(token[0]["status"], 200);
  const auto catalogue = first.requestsOf("catalogue");
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue[0]["status"], 200);
  for (const auto& request : first.requestsOf("api")) {
    EXPECT_EQ(request["headers"]["authorization"], "Bearer e2e-access-token");
    if (request["path"].get<std::string>().ends_with("/tracks")) {
      EXPECT_EQ(request["query"]["limit"], "100");
      EXPECT_EQ(request["query"]["offset"], "0");
    }
  }
  expectTagged();
  // The album's cover is fetched once for both its tracks, the missing one once; a WAV
  // carries no picture, so its cover is not fetched at all.
  std::map<std::string, int> coverRequests;
  for (const auto& request : first.requestsOf("media")) {
    const std::string target = request["path"];
    if (target.starts_with("/covers/")) ++coverRequests[target];
  }
  EXPECT_EQ(coverRequests, (std::map<std::string, int>{{"/covers/missing.jpg", 1},
                                                       {"/covers/warmup.jpg", 1}}));
  EXPECT_FALSE(first.logHas("cannot tag")) << first.out;

  std::map<std::string, fs::file_time_type> times;
  for (const std::string& path : kLibrary) times[path] = fs::last_write_time(joinPath({library(), path}));

  // Second run, with colour: nothing downloaded, nothing changed.
  setEnv("NO_COLOR", "");
  const ProgramRun second = runProgram();
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_THAT(second.out, HasSubstr("\x1b["));
  EXPECT_THAT(stripColour(second.out), HasSubstr("WRN Total tracks to download: 0"));
  // A feed is read on every run, and asking for its title makes yt-dlp look at the first
  // entry's media; nothing else of the media is fetched, and nothing is downloaded.
  for (const auto& request : second.requestsOf("media")) {
    const std::string path = request["path"];
    EXPECT_TRUE(path == "/feeds/afterhours.xml" || path == "/media/tone-f.m4a") << path;
  }
  EXPECT_THAT(stripColour(second.out), Not(HasSubstr("INF downloading")));
  EXPECT_EQ(libraryFiles(), files);
  for (const std::string& path : kLibrary) {
    EXPECT_EQ(fs::last_write_time(joinPath({library(), path})), times[path]) << path;
  }
}

// Python writes yt-dlp's printed title in its output encoding and drops what does not fit
// (on Windows: the ANSI code page). The title names the playlist's folder: mangled, it
// never matches the catalogue, the prune removes the filled folder and every run
// downloads it again. The folder is named exactly, and a second run keeps it.
TEST_F(LinuxSync, ANonAsciiTitleNamesItsFolderExactlyWhateverPythonsEncoding) {
  const std::string title = "Reggaetón 🔥";
  nlohmann::json data = scenario("library.json");
  data["feeds"][0]["title"] = title;
  data["catalogue"]["rows"][1]["playlist_name"] = title;
  startStandIn(data);
  setEnv("PYTHONIOENCODING", "latin-1");

  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // A YouTube playlist's folder is its title without blanks.
  const std::string folder = "alex/Reggaetón🔥/";
  const auto files = libraryFiles();
  EXPECT_TRUE(files.contains(folder + "Neon Rain.mp3")) << first.out;
  EXPECT_TRUE(files.contains(folder + "Last Train Home.mp3")) << first.out;

  const ProgramRun second = runProgram();
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_TRUE(second.logHas("WRN Total tracks to download: 0")) << second.out;
  EXPECT_EQ(libraryFiles(), files) << second.out;
}

// A search gives several results with their lengths; the recording is the one close to
// the track's length whose title names no other version, wherever it stands.
TEST_F(LinuxSync, ASearchTakesTheRecordingAmongItsResultsOrNothing) {
  nlohmann::json data = scenario("library.json");
  data["catalogue"]["rows"] = nlohmann::json::array(
      {{{"playlist_id", "37i9dQZF1DXdemoPicks01"}, {"dj", "alex"}, {"playlist_name", "Picks"}}});
  const auto found = [](const char* title, const char* media, double seconds) {
    return nlohmann::json{{"title", title}, {"media", media}, {"seconds", seconds}};
  };
  // Each track is 3:25 long.
  data["spotify"]["playlists"] = nlohmann::json::array({{
      {"id", "37i9dQZF1DXdemoPicks01"}, {"name", "Picks"},
      {"tracks",
       {{{"name", "Decoyed"}, {"artists", {"Band"}}, {"duration_ms", 205000},
         {"results",
          {found("Band - Decoyed (Official Video)", "decoy", 250),
           found("Band - Decoyed (Live at the Dome)", "decoy", 206),
           found("Decoyed 1 Hour Loop", "decoy", 3600),
           found("Band - Decoyed", "right-a", 204)}}},
        {{"name", "Straight"}, {"artists", {"Band"}}, {"duration_ms", 205000},
         {"results",
          {found("Band - Straight (Audio)", "right-b", 206),
           found("Band - Straight (Official Video)", "decoy", 250)}}},
        {{"name", "Nowhere"}, {"artists", {"Band"}}, {"duration_ms", 205000},
         {"results",
          {found("Band - Nowhere (Official Video)", "decoy", 250),
           found("Band - Nowhere (Radio Edit)", "decoy", 85)}}}}}}});
  data["media"] = nlohmann::json::array(
      {{{"name", "decoy"}, {"seconds", 1}, {"frequency", 220}},
       {{"name", "right-a"}, {"seconds", 1}, {"frequency", 330}},
       {{"name", "right-b"}, {"seconds", 1}, {"frequency", 392}}});
  data.erase("feeds");
  startStandIn(data);

  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(keys(libraryFiles()),
            (std::vector<std::string>{"alex/Picks/Decoyed - Band.mp3", "alex/Picks/Straight - Band.mp3"}))
      << run.out;
  std::set<std::string> fetched;
  for (const auto& request : run.requestsOf("media")) fetched.insert(request["path"]);
  EXPECT_EQ(fetched, (std::set<std::string>{"/media/right-a.m4a", "/media/right-b.m4a"})) << run.out;
  const std::string out = stripColour(run.out);
  EXPECT_THAT(out, HasSubstr("WRN failed track dj=alex playlist=Picks reason=\"no recording within "
                             "10 s of 3:25 among the first 8 results (closest: 'Band - Nowhere "
                             "(Official Video)', 4:10)\" track=\"Nowhere - Band\""));
  // Why each result was passed over is in the debug lines.
  EXPECT_THAT(out, HasSubstr("position=2 title=\"Band - Decoyed (Live at the Dome)\" "
                             "track=\"Decoyed - Band\" verdict=\"passed over: another version (live)\""));
}

TEST_F(LinuxSync, LeftTracksAndDroppedPlaylistsLeaveTheLibrary) {
  nlohmann::json data = scenario("library.json");
  startStandIn(data);
  const ProgramRun first = runProgram();
  ASSERT_EQ(keys(libraryFiles()), kLibrary) << first.out;

  // "Slow Tide" leaves its playlist; the feed playlist leaves the catalogue.
  auto& tracks = data["spotify"]["playlists"][0]["tracks"];
  tracks.erase(1);
  auto& rows = data["catalogue"]["rows"];
  rows.erase(1);
  startStandIn(data);
  const ProgramRun second = runProgram();
  ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
  EXPECT_EQ(keys(libraryFiles()),
            (std::vector<std::string>{
                "alex/Warm-Up---Early/AC-DC- Back in Black- - Cover Band.mp3",
                "alex/Warm-Up---Early/Morning Light - Aurora Lane.mp3",
                "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav",
                "plumo/Sunset-Café/Golden Hour - Mira Sol.wav"}))
      << second.out;
  EXPECT_FALSE(fs::exists(joinPath({library(), "alex", "Afterhours"})));
  // The removed folder took its list along, and the collection forgot its tracks.
  const auto crates = crateFiles();
  EXPECT_THAT(keys(crates), ElementsAre("alex/Warm-Up---Early/Warm-Up---Early.m3u8",
                                        "plumo/Sunset-Café/Sunset-Café.m3u8", "rekordbox.xml"));
  EXPECT_THAT(crates.at("rekordbox.xml"), Not(HasSubstr("Afterhours")));
  EXPECT_THAT(crates.at("rekordbox.xml"), Not(HasSubstr("Slow%20Tide")));
  EXPECT_TRUE(second.logHas("WRN removed track not present in DB"));
  EXPECT_TRUE(second.logHas("WRN removed orphan playlist directory not present in DB"));
}

// The "fmt " chunk's format tag, channels, sample rate and bits, walked chunk by chunk.
std::vector<long> wavFormat(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto u16 = [&bytes](std::size_t at) {
    return long(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
  };
  for (std::size_t at = 12; at + 24 <= bytes.size();) {
    const long size = u16(at + 4) | u16(at + 6) << 16;
    if (bytes.compare(at, 4, "fmt ") == 0) {
      return {u16(at + 8), u16(at + 10), u16(at + 12) | u16(at + 14) << 16, u16(at + 22)};
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return {};
}

// Each playlist folder gets its list in the service's order and the library its rekordbox
// collection; a reorder on the service moves the list and rewrites no audio file, a run
// without a change and a preview rewrite neither. The WAVs, one made from a 6-channel
// 96 kHz source, are plain 16-bit PCM that CDJs play.
TEST_F(LinuxSync, ListsFollowTheServiceOrderAndARunWithoutAChangeKeepsThem) {
  nlohmann::json data = scenario("library.json");
  startStandIn(data);
  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  const std::string warm = "alex/Warm-Up---Early/Warm-Up---Early.m3u8";
  auto crates = crateFiles();
  EXPECT_THAT(keys(crates), ElementsAre("alex/Afterhours/Afterhours.m3u8", warm,
                                        "plumo/Sunset-Café/Sunset-Café.m3u8", "rekordbox.xml"))
      << first.out;
  EXPECT_EQ(crates[warm],
            "#EXTM3U\n" + std::string(kM3u8OwnLine) +
            "#EXTINF:180,Aurora Lane - Morning Light\nMorning Light - Aurora Lane.mp3\n"
            "#EXTINF:180,Kai Mori, Lena Voss - Slow Tide\nSlow Tide - Kai Mori, Lena Voss.mp3\n"
            "#EXTINF:180,Cover Band - AC/DC: Back in Black?\n"
            "AC-DC- Back in Black- - Cover Band.mp3\n");
  const std::string& collection = crates["rekordbox.xml"];
  EXPECT_THAT(collection, HasSubstr("<COLLECTION Entries=\"7\">"));
  // The playlists as the crew named them in the catalogue, not by their folders.
  EXPECT_THAT(collection, HasSubstr("<NODE Type=\"1\" Name=\"Warm Up / Early\" KeyType=\"0\" Entries=\"3\">"));
  EXPECT_THAT(collection, HasSubstr("<NODE Type=\"1\" Name=\"Sunset Café\" KeyType=\"0\" Entries=\"2\">"));
  EXPECT_THAT(collection, HasSubstr("Location=\"file://localhost" + library() +
                                    "/plumo/Sunset-Caf%C3%A9/Golden%20Hour%20-%20Mira%20Sol.wav\""));
  for (const char* wav : {"plumo/Sunset-Café/Golden Hour - Mira Sol.wav",
                          "plumo/Sunset-Café/Café del Mar - Nuit Bleue.wav"}) {
    const std::vector<long> format = wavFormat(joinPath({library(), wav}));
    ASSERT_EQ(format.size(), 4u) << wav;
    EXPECT_EQ(format[0], 1) << wav;   // WAVE_FORMAT_PCM, not EXTENSIBLE
    EXPECT_LE(format[1], 2) << wav;
    EXPECT_LE(format[2], 48000) << wav;
    EXPECT_EQ(format[3], 16) << wav;
  }

  std::map<std::string, fs::file_time_type> audioTimes;
  for (const std::string& path : kLibrary) audioTimes[path] = fs::last_write_time(joinPath({library(), path}));
  // The service reverses the playlist.
  auto& tracks = data["spotify"]["playlists"][0]["tracks"];
  tracks = nlohmann::json(std::vector<nlohmann::json>(tracks.rbegin(), tracks.rend()));
  startStandIn(data);
  const ProgramRun reordered = runProgram();
  ASSERT_EQ(reordered.exitCode, 0) << reordered.out << reordered.err;
  crates = crateFiles();
  EXPECT_EQ(crates[warm],
            "#EXTM3U\n" + std::string(kM3u8OwnLine) +
            "#EXTINF:180,Cover Band - AC/DC: Back in Black?\n"
            "AC-DC- Back in Black- - Cover Band.mp3\n"
            "#EXTINF:180,Kai Mori, Lena Voss - Slow Tide\nSlow Tide - Kai Mori, Lena Voss.mp3\n"
            "#EXTINF:180,Aurora Lane - Morning Light\nMorning Light - Aurora Lane.mp3\n");
  for (const std::string& path : kLibrary) {
    EXPECT_EQ(fs::last_write_time(joinPath({library(), path})), audioTimes[path]) << path;
  }

  std::map<std::string, fs::file_time_type> crateTimes;
  for (const auto& [path, text] : crates) crateTimes[path] = fs::last_write_time(joinPath({library(), path}));
  const auto unchanged = [&] {
    EXPECT_EQ(crateFiles(), crates);
    for (const auto& [path, time] : crateTimes) {
      EXPECT_EQ(fs::last_write_time(joinPath({library(), path})), time) << path;
    }
  };
  const ProgramRun again = runProgram();
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  EXPECT_FALSE(again.logHas("list for DJ software written")) << again.out;
  unchanged();
  // A preview after a reorder names the list it would rewrite and writes nothing.
  tracks = nlohmann::json(std::vector<nlohmann::json>(tracks.rbegin(), tracks.rend()));
  startStandIn(data);
  const ProgramRun preview = runProgram({}, {"--dry-run"});
  ASSERT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_TRUE(preview.logHas("INF Preview: a run would rewrite the list " +
                             testing::pathField("file", joinPath({library(), warm}))))
      << preview.out;
  unchanged();
}

// A library made earlier; the catalogue then fails in either way: nothing goes.
TEST_F(LinuxSync, ACatalogueFailureRemovesNothing) {
  for (const std::string& path : kLibrary) {
    const std::string file = joinPath({library(), path});
    ASSERT_TRUE(platform::createDirectories(parentPath(file)));
    std::ofstream(file) << "audio";
  }
  const auto before = libraryFiles();
  struct Case {
    int status;
    const char* body;
    int exitCode;
    const char* line;
  };
  const Case cases[] = {
      {503, "{\"message\":\"Service Unavailable\"}", 0, "ERR Unexpected response from Supabase status=503"},
      {200, "[{\"playlist_id\": ", 1, "FTL Could not fetch playlists from Supabase"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    nlohmann::json data = scenario("library.json");
    data["catalogue"]["status"] = c.status;
    data["catalogue"]["body"] = c.body;
    startStandIn(data);
    const ProgramRun run = runProgram();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(run.logHas(c.line)) << run.out;
    EXPECT_EQ(libraryFiles(), before);
    EXPECT_THAT(run.requestsOf("media"), IsEmpty());
  }
}

TEST_F(LinuxSync, ARunKilledMidDownloadIsCompletedByTheNext) {
  nlohmann::json data = scenario("library.json");
  for (auto& media : data["media"]) {
    if (media["name"] == "tone-a") {
      media["hold"] = true;
      media["seconds"] = 20;  // big enough that half of it reaches the disk
    }
  }
  startStandIn(data);
  {
    std::atomic<bool> ended{false};
    ProcessGroupRun run(programUnderTest(), joinPath({root_.path(), "killed.log"}), [&] {
      ended = true;
      wakeWaiters();
    });
    ASSERT_TRUE(run.started());
    waitForRecord(
        [&](const auto& record) { return ended || record.value("event", "") == "stalled"; }, 600);
    const bool stalled = !ended;
    std::ifstream log(joinPath({root_.path(), "killed.log"}));
    const std::string out((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    ASSERT_TRUE(stalled) << out;
    // The held download has written part of its file in its staging folder (named by a
    // hash of the track's path): wait for it on disk.
    const std::string folder = joinPath({library(), "alex", "Warm-Up---Early"});
    const std::string partial = joinPath(
        {folder, shortHash(joinPath({folder, "Morning Light - Aurora Lane.mp3"})) + ".part",
         "t.m4a.part"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(partial) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(partial)) << out;
    run.killGroup();
  }

  for (auto& media : data["media"]) media["hold"] = false;
  startStandIn(data);
  const ProgramRun next = runProgram();
  ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
  EXPECT_EQ(keys(libraryFiles()), kLibrary) << next.out;
  EXPECT_EQ(audioKind(joinPath({library(), kLibrary[3]})), "mp3");
  expectNoJunk();
}

// A second start (a double click, a scheduled start) while a run works on the library
// ends at once and changes nothing; the run it met goes on. A killed run leaves no lock,
// nor does a finished one that waits for Enter.
TEST_F(LinuxSync, ASecondStartWhileARunWorksEndsAtOnce) {
  nlohmann::json data = scenario("library.json");
  for (auto& media : data["media"]) {
    if (media["name"] == "tone-a") {
      media["hold"] = true;
      media["seconds"] = 20;
    }
  }
  startStandIn(data);
  {
    std::atomic<bool> ended{false};
    ProcessGroupRun first(programUnderTest(), joinPath({root_.path(), "first.log"}), [&] {
      ended = true;
      wakeWaiters();
    });
    ASSERT_TRUE(first.started());
    // Held once it has read the catalogue (so it holds the lock) and is downloading.
    bool catalogueRead = false;
    waitForRecord(
        [&](const auto& record) {
          if (record.empty()) {  // the end of one look through the records
            catalogueRead = false;
            return ended.load();
          }
          if (record.value("service", "") == "catalogue") catalogueRead = true;
          return catalogueRead && record.value("event", "") == "stalled";
        },
        600);
    ASSERT_FALSE(ended) << "the first run ended before it was held";

    const ProgramRun second = runProgram();
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    const std::string log = stripColour(second.out);
    EXPECT_THAT(log, HasSubstr("FTL Another run is already syncing this playlists directory; "
                               "this one ends without changing anything playlists_dir=" +
                               library()));
    // Nothing after it: no token, catalogue, listing, tidying, download or prune.
    EXPECT_THAT(log.substr(log.find("FTL Another run")), Not(HasSubstr("\n20")));
    EXPECT_THAT(second.requestsOf("accounts"), IsEmpty());
    EXPECT_THAT(second.requestsOf("catalogue"), IsEmpty());
    EXPECT_FALSE(ended) << "the first run goes on";
    first.killGroup();
  }

  // The next run completes the library and is left waiting for Enter: from then on it
  // holds the library no longer, and a start by hand or by a schedule runs to its end.
  for (auto& media : data["media"]) media["hold"] = false;
  startStandIn(data);
  const std::string nextLog = joinPath({root_.path(), "next.log"});
  std::atomic<bool> ended{false};
  ProcessGroupRun next(programUnderTest(), nextLog, [&] { ended = true; }, /*holdInput=*/true);
  ASSERT_TRUE(next.started());
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  while (out.find("Press Enter to exit...") == std::string::npos && !ended &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream log(nextLog);
    out.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }
  ASSERT_THAT(out, HasSubstr("Press Enter to exit...")) << out;
  ASSERT_FALSE(ended) << "the run did not wait for Enter";
  EXPECT_EQ(keys(libraryFiles()), kLibrary) << out;
  const ProgramRun after = runProgram();
  EXPECT_EQ(after.exitCode, 0) << after.out << after.err;
  EXPECT_TRUE(after.logHas("INF ---DONE---")) << after.out;
  EXPECT_FALSE(after.logHas("Another run")) << after.out;
  next.killGroup();
}

// An ffmpeg that fails at tagging (yt-dlp's own conversions still work) costs the tags,
// never the track: the file yt-dlp made lands at its path, with one warn line naming it.
TEST_F(LinuxSync, AFailedTaggingLeavesTheUntaggedFileAtItsPath) {
  nlohmann::json data = scenario("library.json");
  data["catalogue"]["rows"] = nlohmann::json::array({data["catalogue"]["rows"][0]});
  auto& tracks = data["spotify"]["playlists"][0]["tracks"];
  tracks = nlohmann::json::array({tracks[0]});
  startStandIn(data);
  const std::string wrapper = joinPath({bin_, "ffmpeg"});
  {
    std::ofstream out(wrapper);
    out << "#!/bin/sh\nfor arg; do case \"$arg\" in *tagged.mp3|*tagged.wav) "
           "echo 'stand-in: tagging refused' >&2; exit 1;; esac; done\nexec "
        << *platform::findProgram("ffmpeg") << " \"$@\"\n";
  }
  fs::permissions(wrapper, fs::perms::owner_all);

  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string file = "alex/Warm-Up---Early/Morning Light - Aurora Lane.mp3";
  EXPECT_EQ(keys(libraryFiles()), std::vector<std::string>{file}) << run.out;
  EXPECT_EQ(audioKind(joinPath({library(), file})), "mp3");
  EXPECT_FALSE(tagsIn(joinPath({library(), file})).contains("title"));
  EXPECT_TRUE(run.logHas("WRN cannot tag the download; it is kept without tags "
                         "error=\"ffmpeg: exit status 1: stand-in: tagging refused\"")) << run.out;
  EXPECT_TRUE(run.logHas("track=\"Morning Light - Aurora Lane\"")) << run.out;
  EXPECT_TRUE(run.logHas("INF ✔ downloaded")) << run.out;
  EXPECT_FALSE(run.logHas("Failed tracks: 1")) << run.out;
}

// The first playlist with only its first tracks: runs about the covers of one album.
nlohmann::json warmUpOnly(nlohmann::json data, std::size_t tracks) {
  data["catalogue"]["rows"] = nlohmann::json::array({data["catalogue"]["rows"][0]});
  auto& list = data["spotify"]["playlists"][0]["tracks"];
  nlohmann::json kept = nlohmann::json::array();
  for (std::size_t i = 0; i < tracks; ++i) kept.push_back(list[i]);
  list = kept;
  return data;
}

const std::map<std::string, std::string> kMorningLightTags = {
    {"title", "Morning Light"}, {"artist", "Aurora Lane"}, {"album", "Early Light"},
    {"album_artist", "Aurora Lane, Various"}, {"date", "2019-06-21"}, {"track", "1"},
    {"disc", "1"}, {"TSRC", "QZES71900001"}};
const std::string kMorningLight = "alex/Warm-Up---Early/Morning Light - Aurora Lane.mp3";

// A cover that starts as a JPEG does but is none makes ffmpeg refuse the tagging: the
// track is tagged again without it, and keeps its title, artist, album and ISRC.
TEST_F(LinuxSync, ACoverThatIsNoImageLeavesTheTrackTaggedWithoutOne) {
  nlohmann::json data = warmUpOnly(scenario("library.json"), 1);
  data["faults"] = nlohmann::json::array(
      {{{"service", "media"}, {"path", "/covers/warmup.jpg"}, {"status", 200},
        {"body_hex", "ffd8ffe0" + std::string(2048, '6')}}});
  startStandIn(data);
  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string file = joinPath({library(), kMorningLight});
  EXPECT_EQ(tagsIn(file), kMorningLightTags) << run.out;
  EXPECT_EQ(pictureIn(file, joinPath({root_.path(), "picture.out"})), "");
  EXPECT_FALSE(run.logHas("cannot tag the download")) << run.out;
}

// A HOME given relative to the folder the program starts in: yt-dlp and ffmpeg, which run
// in folders of their own, still write where the run looks, so every track lands.
TEST_F(LinuxSync, ARelativeHomeFillsTheLibraryAsAnAbsoluteOneDoes) {
  startStandIn(warmUpOnly(scenario("library.json"), 3));
  setEnv("HOME", "../home");
  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_EQ(keys(libraryFiles()),
            (std::vector<std::string>{"alex/Warm-Up---Early/AC-DC- Back in Black- - Cover Band.mp3",
                                      kMorningLight,
                                      "alex/Warm-Up---Early/Slow Tide - Kai Mori, Lena Voss.mp3"}))
      << run.out;
  EXPECT_EQ(tagsIn(joinPath({library(), kMorningLight})), kMorningLightTags);
  EXPECT_TRUE(run.logHas("INF Using playlists directory playlists_dir=" + library())) << run.out;
  EXPECT_FALSE(run.logHas("Failed tracks")) << run.out;
}

// A cover that never ends well: one announcing 192 MB (all of it served) is refused at its
// announced length; the run ends, its peak memory far below the 192 MB (the peak that time
// reports counts the children too: yt-dlp's Python takes about 60 MB), and each track is
// tagged without a cover. (A cover trickling forever, ended by the cover's time limit, is
// the cover cache's test: here it would hold the run for that whole minute.)
TEST_F(LinuxSync, AnOversizedCoverLeavesTheRunBoundedAndTheTracksTagged) {
  nlohmann::json data = warmUpOnly(scenario("library.json"), 3);
  std::string piece = "ffd8ffe0";
  piece.resize(2 * 65536, '7');
  data["faults"] = nlohmann::json::array(
      {{{"service", "media"}, {"path", "/covers/warmup.jpg"}, {"status", 200},
        {"body_hex", piece}, {"body_repeat", 3072}}});
  startStandIn(data);
  const ProgramRun run = runProgram({"/usr/bin/time", "-f", "peak_kb=%M"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::size_t at = run.err.rfind("peak_kb=");
  ASSERT_NE(at, std::string::npos) << run.err;
  EXPECT_LT(std::stol(run.err.substr(at + 8)), 128 * 1024) << "peak memory in kB";
  EXPECT_EQ(libraryFiles().size(), 3u) << run.out;
  EXPECT_EQ(tagsIn(joinPath({library(), kMorningLight})), kMorningLightTags);
  EXPECT_EQ(pictureIn(joinPath({library(), kMorningLight}), joinPath({root_.path(), "p.out"})), "");
  EXPECT_TRUE(run.logHas("too large")) << run.out;
}

// More missing tracks than the download queue holds. yt-dlp is the stand-in here: the
// case is about the run, not about 1500 real downloads.
TEST_F(LinuxSync, FifteenHundredMissingTracksComplete) {
  nlohmann::json data = scenario("library.json");
  data["catalogue"]["rows"] = nlohmann::json::array(
      {{{"playlist_id", "37i9dQZF1DXdemoWarmUp1"}, {"dj", "alex"}, {"playlist_name", "Big Set"}}});
  data["spotify"]["playlists"] = nlohmann::json::array(
      {{{"id", "37i9dQZF1DXdemoWarmUp1"},
        {"name", "Big Set"},
        {"generated_tracks", {{"count", 1500}, {"media", "tone-a"}}}}});
  startStandIn(data);
  fs::remove(passThrough());  // the stand-in answers every call itself
  fs::copy_file(stubFfmpegProgram(), joinPath({bin_, "ffmpeg"}), fs::copy_options::overwrite_existing);

  const ProgramRun run = runProgram();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(run.logHas("WRN Total tracks to download: 1500"));
  const auto files = libraryFiles();
  EXPECT_EQ(files.size(), 1500u);
  EXPECT_TRUE(files.contains("alex/Big-Set/Track 1 - Stand-in.mp3"));
  EXPECT_TRUE(files.contains("alex/Big-Set/Track 1500 - Stand-in.mp3"));
  int pages = 0;
  for (const auto& request : run.requestsOf("api")) {
    pages += request["path"].get<std::string>().ends_with("/tracks") ? 1 : 0;
  }
  EXPECT_EQ(pages, 15);
}

}  // namespace
}  // namespace tunevane::e2e
