// Whole runs while YouTube refuses: the stand-in yt-dlp refuses every download (or search)
// after the fifth. The run starts no new yt-dlp call once it has seen the refusal (or a
// row of "Video unavailable" long enough to be a blocked session), names the cause once,
// leaves the rest for the next run, lists only the files on disk, and the next run
// completes the library.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "e2e/guard_posix.h"
#include "sync/apply.h"
#include "sync/run_driver.h"

namespace tunevane::e2e {
namespace {

using nlohmann::json;

constexpr int kAnswered = 5;  // calls of the refused kind that still succeed
const std::string kSpotifyId = "37i9dQZF1DXrefusalsW01";

std::string trackName(int n) { return "Track " + std::to_string(n); }

// One playlist of `count` tracks: a YouTube feed (no searches, downloads only) or a
// Spotify playlist (a search, then a download, for each); each track a video of its own
// when `videos` is true, else all the same video.
json scenarioOf(bool spotify, int count = 16, bool videos = false) {
  json tracks = json::array();
  json entries = json::array();
  json media = json::array({{{"name", "m1"}, {"ext", "m4a"}, {"seconds", 1}}});
  for (int n = 1; n <= count; ++n) {
    const std::string video = videos ? "m" + std::to_string(n) : "m1";
    if (videos && n > 1) media.push_back({{"name", video}, {"ext", "m4a"}, {"seconds", 1}});
    tracks.push_back({{"name", trackName(n)}, {"artists", {"A"}}, {"media", video}});
    entries.push_back({{"title", trackName(n)}, {"media", video}});
  }
  json rows = json::array();
  if (spotify) {
    rows.push_back({{"playlist_id", kSpotifyId}, {"dj", "alex"}, {"playlist_name", "Set"}});
  } else {
    rows.push_back({{"playlist_id", "{media}/feeds/set.xml"}, {"dj", "alex"}, {"playlist_name", "Set"}});
  }
  return {{"catalogue", {{"api_key", "test-catalogue-key"}, {"rows", rows}}},
          {"spotify",
           {{"client_id", "0123456789abcdef0123456789abcdef"},
            {"client_secret", "fedcba9876543210fedcba9876543210"},
            {"token", "e2e-access-token"},
            {"playlists", {{{"id", kSpotifyId}, {"name", "Set"}, {"tracks", tracks}}}}}},
          {"media", media},
          {"feeds", {{{"name", "set"}, {"title", "Set"}, {"entries", entries}}}},
          {"faults", json::array()}};
}

int countLinesWith(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++count;
  return count;
}

struct RefusalCase {
  const char* what;
  bool spotify;
  const char* afterVariable;  // which calls are refused after the fifth
  const char* refusal;        // what the stand-in prints
  const char* cause;          // the cause in plain words
  int tracks = 16;
  // Refused only once the same answer came for kBlockedSessionRow videos in a row: each
  // track is a video of its own, and each such answer is tried in both formats.
  bool row = false;
};

class Refusals : public StubbedRun {
 protected:
  std::size_t trackFiles() const {
    std::size_t count = 0;
    for (const auto& [path, size] : libraryFiles()) count += path.ends_with(".mp3") ? 1 : 0;
    return count;
  }
};

TEST_F(Refusals, TheRunStopsAtTheFirstRefusalAndTheNextRunFetchesTheRest) {
  const std::vector<RefusalCase> cases = {
      {"bot check on a download", false, "TUNEVANE_STUB_REFUSE_DOWNLOADS_AFTER",
       "ERROR: [youtube] abc: Sign in to confirm you\xE2\x80\x99re not a bot. Use "
       "--cookies-from-browser or --cookies for the authentication.",
       "YouTube's bot check"},
      {"session rate limit on a download", false, "TUNEVANE_STUB_REFUSE_DOWNLOADS_AFTER",
       "ERROR: [youtube] abc: Video unavailable. This content isn't available, try again later. "
       "The current session has been rate-limited by YouTube for up to an hour.",
       "YouTube's session rate limit"},
      {"429 on a search", true, "TUNEVANE_STUB_REFUSE_SEARCHES_AFTER",
       "ERROR: [youtube:search] Unable to download API page: HTTP Error 429: Too Many Requests "
       "(caused by <HTTPError 429: Too Many Requests>)",
       "YouTube answered too many requests (HTTP 429)"},
      {"Video unavailable for video after video", false, "TUNEVANE_STUB_REFUSE_DOWNLOADS_AFTER",
       "ERROR: [youtube] abc: Video unavailable. This content isn\xE2\x80\x99t available.",
       "video unavailable for several videos in a row: YouTube blocks the session", 24, true},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(library());
    std::filesystem::remove_all(joinPath({bin_, "ordinals"}));
    std::filesystem::remove(joinPath({bin_, "argv.jsonl"}));
    startWith(scenarioOf(c.spotify, c.tracks, c.row));
    setEnv(c.afterVariable, std::to_string(kAnswered));
    setEnv("TUNEVANE_STUB_REFUSAL", c.refusal);

    const ProgramRun refused = runProgram();
    ASSERT_EQ(refused.exitCode, 0) << refused.out << refused.err;
    EXPECT_TRUE(refused.logHas("INF ---DONE---")) << refused.out;
    const std::size_t fetched = trackFiles();
    const std::size_t left = static_cast<std::size_t>(c.tracks) - fetched;
    EXPECT_LE(fetched, static_cast<std::size_t>(kAnswered)) << refused.out;
    EXPECT_GT(left, 0u);

    // The calls: once a refusal was printed, only calls that the other workers had
    // started before they could know of it follow (for a row, those of the row's other
    // videos too); a refused track gets no second try.
    const auto calls = ytDlpCalls();
    const auto marker =
        std::find(calls.begin(), calls.end(), std::vector<std::string>{"<refused>"});
    ASSERT_NE(marker, calls.end()) << refused.out;
    std::set<std::string> asked;  // what each call after the marker was about, after "--"
    for (auto call = marker + 1; call != calls.end(); ++call) {
      const auto dashes = std::find(call->begin(), call->end(), "--");
      if (dashes != call->end() && dashes + 1 != call->end()) asked.insert(*(dashes + 1));
    }
    // A refusal: the other lanes' calls. A row: its videos too, each of them possibly
    // asked first before the marker and again (the second format) after it.
    const std::size_t bound = (c.row ? kBlockedSessionRow : 0) + kDownloadWorkers - 1;
    EXPECT_LE(asked.size(), bound) << refused.out;
    for (const auto& args : calls) {
      if (c.row) break;
      EXPECT_EQ(std::find(args.begin(), args.end(), "ba[ext=m4a]/bestaudio/best"), args.end())
          << "a second try: " << json(args).dump();
    }

    // The cause, once, with what to do; the rest left for the next run, none failed.
    EXPECT_EQ(countLinesWith(refused.out, "YouTube refused the run"), 1) << refused.out;
    EXPECT_TRUE(hasLineWith(refused.out,
                            {"ERR YouTube refused the run; no more searches or downloads were "
                             "started, " + std::to_string(left) + " tracks are left for the next run",
                             std::string("cause=\"") + c.cause + "\"", "left=" + std::to_string(left)}))
        << refused.out;
    EXPECT_FALSE(refused.logHas("Failed tracks")) << refused.out;
    EXPECT_FALSE(refused.logHas("Error downloading track")) << refused.out;
    if (c.row) {
      EXPECT_TRUE(refused.logHas("wait about an hour before the next run")) << refused.out;
    }

    // The lists name the files on disk, none of the tracks left for the next run.
    const auto lists = crateFiles();
    const auto onDisk = libraryFiles();
    ASSERT_TRUE(lists.contains("alex/Set/Set.m3u8")) << refused.out;
    std::size_t listed = 0;
    std::istringstream list(lists.at("alex/Set/Set.m3u8"));
    for (std::string line; std::getline(list, line);) {
      if (line.starts_with("#")) continue;
      ++listed;
      EXPECT_TRUE(onDisk.contains("alex/Set/" + line)) << "listed, not on disk: " << line;
    }
    EXPECT_EQ(listed, fetched);
    EXPECT_THAT(lists.at("rekordbox.xml"),
                ::testing::HasSubstr("<COLLECTION Entries=\"" + std::to_string(fetched) + "\">"));

    // Refusals lifted: the next run fetches exactly what is missing.
    setEnv(c.afterVariable, "");
    const std::size_t before = ytDlpCalls().size();
    const ProgramRun next = runProgram();
    ASSERT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_TRUE(next.logHas("WRN Total tracks to download: " + std::to_string(left))) << next.out;
    EXPECT_EQ(trackFiles(), static_cast<std::size_t>(c.tracks)) << next.out;
    EXPECT_FALSE(next.logHas("YouTube refused")) << next.out;
    EXPECT_GT(ytDlpCalls().size(), before);
  }
}

// A Retry-After of a day is not waited for three times over: the playlist's resolution
// ends within seconds, with the wait asked for and what to do.
TEST_F(Refusals, ASpotifyRetryAfterOfADayFailsThePlaylistAtOnce) {
  json data = scenarioOf(true);
  data["faults"] = json::array({{{"service", "api"},
                                 {"path", kSpotifyId},
                                 {"status", 429},
                                 {"headers", {{"Retry-After", "86400"}}}}});
  startWith(data);
  const auto start = std::chrono::steady_clock::now();
  const ProgramRun run = runProgram();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_LT(took, std::chrono::seconds(20)) << run.out;
  EXPECT_TRUE(hasLineWith(run.out, {"ERR Spotify Web API asks to wait 86400 seconds",
                                    "SPOTIFY_CLIENT_ID and SPOTIFY_CLIENT_SECRET",
                                    "playlist=" + kSpotifyId, "wait_seconds=86400"}))
      << run.out;
  EXPECT_FALSE(run.logHas("asked to slow down; retrying")) << run.out;
}

}  // namespace
}  // namespace tunevane::e2e
