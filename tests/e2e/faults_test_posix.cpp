// Whole runs while the services or yt-dlp fail, or the library cannot be written: each
// run ends with its own log line (or the start-up's fatal line), the library keeps every
// file of a listed track, and a later good run completes it. yt-dlp is the stand-in.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "e2e/guard_posix.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/log_capture.h"

namespace tunevane::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string kWarm = "37i9dQZF1DXfaultsWarm1";
const std::string kSun = "37i9dQZF1DXfaultsSun01";

// Every file of a good run, and the one taken away before a faulty run (a Spotify track:
// every service fault stands between it and the library).
const std::vector<std::string> kLibrary = {
    "alex/Night/Moon.mp3",           "alex/Night/Stars.mp3",
    "alex/Warm/One - A.mp3",         "alex/Warm/Three - C.mp3",
    "alex/Warm/Two - B.mp3",         "plumo/Sun/Dawn - D.wav",
    "plumo/Sun/Dusk - E.wav"};
const std::string kTakenAway = "alex/Warm/Two - B.mp3";

class Faults : public StubbedRun {
 protected:
  static json good() {
    json media = json::array();
    for (const char* name : {"m1", "m2", "m3", "m4", "m5", "m6", "m7"}) {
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
            {{"id", kSun}, {"name", "Sun"}, {"tracks", {track("Dawn", "D", "m4"), track("Dusk", "E", "m5")}}}}}}},
        {"media", media},
        {"feeds",
         {{{"name", "night"},
           {"title", "Night"},
           {"entries", {{{"title", "Moon"}, {"media", "m6"}}, {{"title", "Stars"}, {"media", "m7"}}}}}}},
        {"faults", json::array()}};
  }

  std::vector<std::string> files() const {
    std::vector<std::string> out;
    for (const auto& [path, size] : libraryFiles()) out.push_back(path);
    return out;
  }

  // The files that stand at a track's path.
  std::vector<std::string> trackFiles() const {
    std::vector<std::string> out;
    for (const std::string& path : files()) {
      if (std::find(kLibrary.begin(), kLibrary.end(), path) != kLibrary.end()) out.push_back(path);
    }
    return out;
  }

  // Every file at a track's path is whole: what the stand-in yt-dlp writes for a finished
  // download.
  void expectWholeFiles() const {
    for (const std::string& path : trackFiles()) {
      std::ifstream in(joinPath({library(), path}), std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_TRUE(content.starts_with("stand-in ") && content.ends_with("\n")) << "not whole: " << path;
    }
  }

  // A good run from wherever the library is: afterwards it is complete, whole, and holds
  // nothing else.
  void expectAGoodRunCompletes() {
    startWith(good());
    const ProgramRun run = runProgram();
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(files(), kLibrary) << run.out;
    expectWholeFiles();
    goodLog_ = run.out;
  }
  std::string goodLog_;
};

struct ServiceFault {
  std::string what;
  json faults;        // the scenario's faults
  int exitCode;
  std::vector<std::string> line;  // one line of the run holds all of these
};

TEST_F(Faults, ServiceFaultsKeepTheLibraryAndAGoodRunCompletesIt) {
  auto fault = [](const std::string& service, json knobs) {
    knobs["service"] = service;
    return json::array({knobs});
  };
  const std::string tracks = kWarm + "/tracks";
  const std::vector<ServiceFault> cases = {
      {"catalogue 401", fault("catalogue", {{"status", 401}}), 0,
       {"ERR Unexpected response from Supabase status=401"}},
      {"catalogue 404", fault("catalogue", {{"status", 404}}), 0,
       {"ERR Unexpected response from Supabase status=404"}},
      {"catalogue 429", fault("catalogue", {{"status", 429}, {"headers", {{"Retry-After", "1"}}}}), 0,
       {"ERR Unexpected response from Supabase status=429"}},
      {"catalogue 500", fault("catalogue", {{"status", 500}}), 0,
       {"ERR Unexpected response from Supabase status=500"}},
      {"catalogue closes mid-body", fault("catalogue", {{"close_mid_body", true}}), 1,
       {"FTL Could not fetch playlists from Supabase"}},
      {"catalogue stalls, then closes", fault("catalogue", {{"stall_ms", 300}, {"close_mid_body", true}}),
       1, {"FTL Could not fetch playlists from Supabase"}},
      {"catalogue refuses connections", fault("catalogue", {{"refuse", true}}), 1,
       {"FTL Could not fetch playlists from Supabase"}},
      {"catalogue body of 64 MB", fault("catalogue", {{"body", std::string(1 << 20, ' ')}, {"body_repeat", 64}}),
       1, {"FTL Could not fetch playlists from Supabase"}},
      {"catalogue rows of the wrong kinds",
       fault("catalogue", {{"body", R"([{"playlist_id":5,"dj":["alex"],"playlist_name":{}}])"}}), 1,
       {"FTL Could not fetch playlists from Supabase"}},
      {"accounts 401", fault("accounts", {{"status", 401}}), 1,
       {"FTL Failed to obtain Spotify access token; check SPOTIFY/SPOTIPY env variables", "401"}},
      {"accounts 404", fault("accounts", {{"status", 404}}), 1,
       {"FTL Failed to obtain Spotify access token", "404"}},
      {"accounts 429", fault("accounts", {{"status", 429}, {"headers", {{"Retry-After", "1"}}}}), 1,
       {"FTL Failed to obtain Spotify access token", "429"}},
      {"accounts 500", fault("accounts", {{"status", 500}}), 1,
       {"FTL Failed to obtain Spotify access token", "500"}},
      {"accounts closes mid-body", fault("accounts", {{"close_mid_body", true}}), 1,
       {"FTL Failed to obtain Spotify access token"}},
      {"accounts refuses connections", fault("accounts", {{"refuse", true}}), 1,
       {"FTL Failed to obtain Spotify access token"}},
      {"Web API 401", fault("api", {{"status", 401}}), 0,
       {"ERR Spotify tracks fetch failed", "playlist=" + kWarm, "status=401"}},
      {"Web API 404: taken for private", fault("api", {{"status", 404}}), 0,
       {"WRN playlist [alex @ " + kWarm + "] not found"}},
      {"Web API 429 twice: asked again after Retry-After",
       fault("api", {{"path", tracks}, {"status", 429}, {"headers", {{"Retry-After", "1"}}}, {"times", 2}}), 0,
       {"WRN Spotify Web API asked to slow down; retrying"}},
      {"Web API 500 on a tracks page", fault("api", {{"path", tracks}, {"status", 500}}), 0,
       {"ERR Spotify tracks fetch failed", "playlist=" + kWarm, "status=500"}},
      {"Web API closes a tracks page mid-body", fault("api", {{"path", tracks}, {"close_mid_body", true}}), 0,
       {"ERR error getting inet tracks for playlist " + kWarm}},
      {"Web API stalls on a tracks page, then closes",
       fault("api", {{"path", tracks}, {"stall_ms", 300}, {"close_mid_body", true}}), 0,
       {"ERR error getting inet tracks for playlist " + kWarm}},
      {"Web API pauses mid-body, then finishes: a slow answer is no failure",
       fault("api", {{"path", tracks}, {"stall_ms", 300}}), 0,
       {"INF ✔ downloaded", "Two - B.mp3"}},
      {"Web API refuses connections", fault("api", {{"refuse", true}}), 0,
       {"ERR error getting inet tracks for playlist " + kWarm}},
  };

  placeSentinels();
  // Files of the DJ's own under the names of the lists for DJ software: a rekordbox export
  // with a cue point, a list in an order of the DJ's. Each run keeps them and writes its
  // own beside them, with one warning each.
  const std::string exported =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
      "  <PRODUCT Name=\"rekordbox\" Version=\"6.8.5\" Company=\"AlphaTheta\"/>\n"
      "  <COLLECTION Entries=\"1\">\n    <TRACK TrackID=\"7\" Name=\"Moon\" Location=\"file://localhost" +
      library() + "/alex/Night/Moon.mp3\">\n      <POSITION_MARK Name=\"drop\" Type=\"0\" "
      "Start=\"32.000\" Num=\"0\"/>\n    </TRACK>\n  </COLLECTION>\n</DJ_PLAYLISTS>\n";
  const std::string ordered = "#EXTM3U\nStars.mp3\nMoon.mp3\n";
  ASSERT_TRUE(platform::createDirectories(joinPath({library(), "alex", "Night"})));
  std::ofstream(joinPath({library(), "rekordbox.xml"}), std::ios::binary) << exported;
  std::ofstream(joinPath({library(), "alex", "Night", "Night.m3u8"}), std::ios::binary) << ordered;
  expectAGoodRunCompletes();
  const auto lists = crateFiles();
  EXPECT_EQ(lists.at("rekordbox.xml"), exported);
  EXPECT_EQ(lists.at("alex/Night/Night.m3u8"), ordered);
  EXPECT_TRUE(lists.contains("alex/Night/Night (Tunevane).m3u8"));
  EXPECT_TRUE(lists.contains("alex/Warm/Warm.m3u8"));
  EXPECT_THAT(lists.at("rekordbox (Tunevane).xml"), ::testing::HasSubstr("Name=\"Stars\""));
  for (const std::string& name : {std::string("rekordbox.xml"), std::string("alex/Night/Night.m3u8")}) {
    EXPECT_TRUE(hasLineWith(goodLog_, {"WRN a file of your own has this name: it is kept, and this "
                                       "program's is written beside it",
                                       testing::pathField("file", joinPath({library(), name}))}))
        << goodLog_;
  }
  for (const ServiceFault& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(platform::removeFile(joinPath({library(), kTakenAway})));
    json data = good();
    data["faults"] = c.faults;
    startWith(data);
    const ProgramRun run = runProgram();
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_TRUE(hasLineWith(run.out, c.line)) << run.out;
    // Every other file of a listed track is still there. A playlist that did not resolve
    // keeps its list, and its place and entries in the collection.
    for (const std::string& path : kLibrary) {
      if (path != kTakenAway) {
        EXPECT_TRUE(libraryFiles().contains(path)) << path << "\n" << run.out;
      }
    }
    EXPECT_EQ(crateFiles(), lists) << run.out;
    expectAGoodRunCompletes();
  }
  expectNothingChangedOutside();
}

// Each track of the first run fails in its own way; none leaves a file that a later run
// takes for the track, and the next good run completes the library with whole files.
TEST_F(Faults, YtDlpFailuresLeaveNothingALaterRunTakesForATrack) {
  json data = good();
  const std::vector<std::pair<std::string, std::string>> faults = {
      {"m1", "crash"}, {"m2", "crash_converting"}, {"m3", "exit_mid_download"},
      {"m4", "junk"},  {"m6", "crash_converting"}, {"m7", "fail_first"}};
  for (auto& media : data["media"]) {
    for (const auto& [name, how] : faults) {
      if (media["name"] == name) media["ytdlp_fault"] = how;
    }
  }
  placeSentinels();
  startWith(data);
  const ProgramRun first = runProgram();
  ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
  // The two that finished: the untouched track, and the one whose second try worked.
  EXPECT_EQ(trackFiles(), (std::vector<std::string>{"alex/Night/Stars.mp3", "plumo/Sun/Dusk - E.wav"}))
      << first.out;
  EXPECT_TRUE(first.logHas("INF ✔ downloaded (fallback)"));
  for (const char* path : {"alex/Warm/One - A.mp3", "alex/Warm/Two - B.mp3", "alex/Warm/Three - C.mp3",
                           "plumo/Sun/Dawn - D.wav", "alex/Night/Moon.mp3"}) {
    EXPECT_TRUE(hasLineWith(first.out, {"ERR Error downloading track", "after all attempts", path}))
        << path << "\n" << first.out;
  }
  expectWholeFiles();

  expectAGoodRunCompletes();
  expectNoOptionFromData();
  expectNothingChangedOutside();
}

// The program runs in a mount namespace of its own where one folder is mounted read-only:
// nothing in it can be created, changed or deleted, also for root.
std::vector<std::string> readOnlyWrapper(const std::string& folder) {
  static const std::vector<std::string> unshare = [] {
    for (std::vector<std::string> candidate : {std::vector<std::string>{"unshare", "-m"},
                                               std::vector<std::string>{"unshare", "-rm"}}) {
      platform::ProcessSpec probe;
      probe.program = "unshare";
      probe.args.assign(candidate.begin() + 1, candidate.end());
      probe.args.insert(probe.args.end(), {"sh", "-c", "mount -t tmpfs none /mnt"});
      probe.stderrMode = platform::StreamMode::discard;
      if (platform::systemProcessRunner().run(probe).status) return candidate;
    }
    return std::vector<std::string>{};
  }();
  if (unshare.empty()) return {};
  std::vector<std::string> wrapper = unshare;
  wrapper.insert(wrapper.end(),
                 {"sh", "-c",
                  "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$2\"", "sh",
                  folder});
  return wrapper;
}

struct ReadOnlyCase {
  std::string what;
  std::string folder;                  // below the library; "" is the library itself
  std::vector<std::string> lines;      // each of these starts a line of the run
};

TEST_F(Faults, AFolderThatCannotBeWrittenKeepsItsFilesAndAGoodRunCompletesIt) {
  const std::vector<ReadOnlyCase> cases = {
      {"a playlist folder holding a file that cannot be deleted", "alex/Warm",
       {"ERR failed to remove extra file", "ERR Error downloading track"}},
      {"a library folder without write permission", "",
       {"ERR failed to remove extra file", "ERR Error downloading track",
        "ERR error creating playlist directory", "ERR failed to remove orphan playlist directory"}},
  };
  placeSentinels();
  expectAGoodRunCompletes();
  for (const ReadOnlyCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> wrapper = readOnlyWrapper(joinPath({library(), c.folder}));
    if (wrapper.empty()) GTEST_SKIP() << "no mount namespace can be made here (unshare -m / -rm)";
    // A track is missing, a file belongs to no track, a playlist folder is new, and a
    // playlist folder has left the catalogue.
    ASSERT_TRUE(platform::removeFile(joinPath({library(), kTakenAway})));
    std::ofstream(joinPath({library(), "alex/Warm/Extra - X.mp3"})) << "stand-in extra\n";
    fs::remove_all(joinPath({library(), "plumo/Sun"}));
    fs::create_directories(joinPath({library(), "alex/Gone"}));
    std::ofstream(joinPath({library(), "alex/Gone/Old.mp3"})) << "stand-in old\n";
    startWith(good());
    const auto before = libraryFiles();

    const ProgramRun run = runProgram(wrapper);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(run.logHas("INF ---DONE---")) << run.out << run.err;
    for (const std::string& line : c.lines) {
      EXPECT_TRUE(hasLineWith(run.out, {line})) << line << "\n" << run.out;
    }
    // What could not be written is as it was, in the read-only folder.
    for (const auto& [path, size] : before) {
      if (path.starts_with(c.folder)) {
        EXPECT_TRUE(libraryFiles().contains(path)) << path;
      }
    }
    expectAGoodRunCompletes();
  }
  expectNothingChangedOutside();
}

}  // namespace
}  // namespace tunevane::e2e
