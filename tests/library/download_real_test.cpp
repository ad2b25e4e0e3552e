// Downloads with the real yt-dlp and ffmpeg, from audio served on loopback: no internet.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/path.h"
#include "library/track_download.h"
#include "platform/fs.h"
#include "platform/tool_platform.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "services/youtube/ytdlp.h"
#include "support/run_tool.h"

namespace tunevane {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::CapturedLog;
using testing::TempDir;

struct Tools {
  std::string ytDlp, ffmpeg, ffprobe;
};

// The real tools, or why they cannot be used here.
Result<Tools> findTools() {
  Tools tools;
  for (auto [name, path] : {std::pair{"yt-dlp", &tools.ytDlp}, std::pair{"ffmpeg", &tools.ffmpeg},
                            std::pair{"ffprobe", &tools.ffprobe}}) {
    Result<std::string> found = platform::findProgram(name);
    if (!found) return fail(std::string(name) + " is not installed: " + found.error().message());
    *path = *found;
  }
  return tools;
}

using testing::runTool;

// The container format ffprobe finds in the file, or why it found none.
std::string probeFormat(const Tools& tools, const std::string& file) {
  platform::ProcessResult probed =
      runTool(tools.ffprobe, {"-v", "error", "-show_entries", "format=format_name", "-of",
                              "default=noprint_wrappers=1:nokey=1", file});
  if (!probed.status) return "ffprobe failed: " + probed.err;
  std::string format = probed.out;
  while (!format.empty() && (format.back() == '\n' || format.back() == '\r')) format.pop_back();
  return format;
}

// One second of tone in each source format, and an RSS feed listing them as a playlist.
class RealDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    Result<Tools> found = findTools();
    if (!found) GTEST_SKIP() << found.error().message();
    tools_ = *found;
    for (auto [name, codec] : {std::pair{"tone.m4a", "aac"}, std::pair{"tone.mp3", "libmp3lame"}}) {
      const std::string file = joinPath({media_.path(), name});
      platform::ProcessResult made =
          runTool(tools_.ffmpeg, {"-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                  "sine=frequency=440:duration=1", "-c:a", codec, file});
      ASSERT_TRUE(made.status) << made.err;
      files_["/" + std::string(name)] = testing::readFile(file);
    }
    server_ = std::make_unique<testing::LoopbackServer>([this](const testing::RecordedRequest& request) {
      testing::CannedResponse response;
      if (request.path() == "/feed.xml") {
        response.headers = {{"Content-Type", "application/rss+xml"}};
        // The server's own address comes from the request: the handler runs on the server's
        // thread and must not read server_, which the test thread is still assigning.
        response.body = feed("http://" + request.header("Host"), "Loopback Sessions");
      } else if (request.path() == "/feed-utf8.xml") {
        response.headers = {{"Content-Type", "application/rss+xml"}};
        response.body = feed("http://" + request.header("Host"), kNonAsciiTitle);
      } else if (auto file = files_.find(request.path()); file != files_.end()) {
        response.headers = {{"Content-Type", file->first.ends_with(".mp3") ? "audio/mpeg" : "audio/mp4"}};
        response.body = file->second;
      } else {
        response.status = 404;
      }
      return response;
    });
    context_.processes = &platform::systemProcessRunner();
    context_.ytDlpProgram = [this] { return tools_.ytDlp; };
    context_.toolFolder = platform::systemFolder();
  }

  static constexpr const char* kNonAsciiTitle = "Reggaetón 🔥 Ночь";

  static std::string feed(const std::string& base, const std::string& title) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<rss version=\"2.0\"><channel><title>" + title + "</title>"
           "<link>" + base + "/</link><description>tones</description>"
           "<item><title>AAC Tone</title><guid>aac-tone</guid>"
           "<enclosure url=\"" + base + "/tone.m4a\" type=\"audio/mp4\" length=\"1\"/></item>"
           "<item><title>MP3 Tone</title><guid>mp3-tone</guid>"
           "<enclosure url=\"" + base + "/tone.mp3\" type=\"audio/mpeg\" length=\"1\"/></item>"
           "</channel></rss>";
  }

  std::string feedUrl(const std::string& name = "feed.xml") const {
    return server_->baseUrl() + "/" + name;
  }

  Tools tools_;
  TempDir media_;
  TempDir library_;
  std::map<std::string, std::string> files_;
  std::unique_ptr<testing::LoopbackServer> server_;
  RunContext context_;
};

// The title is the one text read from yt-dlp's printed output. Python writes it in its
// output encoding and drops what does not fit, as on Windows with the ANSI code page; a
// mangled title names a folder that never matches the catalogue, which the prune then
// removes on every run. Whatever that encoding, the title arrives whole.
TEST_F(RealDownload, TitleArrivesWholeWhateverPythonsOutputEncoding) {
  testing::ScopedEnv narrowOutput("PYTHONIOENCODING", "latin-1");
  Result<std::string> title = tools::runPlaylistTitle(
      *context_.processes, tools_.ytDlp, feedUrl("feed-utf8.xml"), context_.toolFolder);
  ASSERT_TRUE(title) << title.error().message();
  EXPECT_EQ(*title, kNonAsciiTitle);
}

// The playlist calls read the feed; every entry then lands at its track's path as valid
// audio of its format, whatever yt-dlp's template syntax or a shell would make of the
// folder and the names.
TEST_F(RealDownload, FeedEntriesLandAtTheirPathsAsMp3AndWav) {
  CapturedLog log;
  Result<std::string> title =
      tools::runPlaylistTitle(*context_.processes, tools_.ytDlp, feedUrl(), context_.toolFolder);
  ASSERT_TRUE(title) << title.error().message();
  EXPECT_EQ(*title, "Loopback Sessions");
  Result<std::string> listing =
      tools::runPlaylistListing(*context_.processes, tools_.ytDlp, feedUrl(),
                                context_.toolFolder);
  ASSERT_TRUE(listing) << listing.error().message();
  Result<tools::YouTubePlaylistResp> playlist = tools::decodeYouTubePlaylistResp(*listing);
  ASSERT_TRUE(playlist) << playlist.error().message();
  ASSERT_THAT(playlist->Entries, SizeIs(2));
  EXPECT_EQ(playlist->Entries[0].Title, "AAC Tone");
  EXPECT_EQ(playlist->Entries[1].Title, "MP3 Tone");

  const std::string folder = joinPath({library_.path(), "DJ 100%", "[Mix] $HOME ünï"});
  ASSERT_TRUE(platform::createDirectories(folder));
  const std::vector<std::pair<std::string, std::string>> tracks = {
      {"50% off %(id)s", "mp3"}, {"[Live] Naïve Café", "wav"}, {"-Leading Dash", "mp3"},
      {"$HOME and ${PATH}", "wav"}};
  std::set<std::string> expectedNames;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const auto& [name, format] = tracks[i];
    Track track{playlist->Entries[i % 2].URL, name, folder, format};
    SCOPED_TRACE(name + "." + format);
    Status downloaded = Download(track, context_);
    ASSERT_TRUE(downloaded) << downloaded.error().message() << "\n" << log.text();
    EXPECT_EQ(probeFormat(tools_, track.Path()), format);
    EXPECT_TRUE(track.ExistsLocally());
    expectedNames.insert(name + "." + format);
  }
  // Nothing else: no file under another name, nothing left over from the conversion.
  Result<std::vector<platform::DirEntry>> entries = platform::listDirectory(folder);
  ASSERT_TRUE(entries);
  std::set<std::string> names;
  for (const auto& entry : *entries) names.insert(entry.name);
  EXPECT_EQ(names, expectedNames);
  EXPECT_THAT(log.linesWith("✔ downloaded"), SizeIs(tracks.size()));
  EXPECT_THAT(log.linesWith("yt-dlp failed"), IsEmpty());
}

// A URL that looks like an option is fetched as a URL, so the download fails; read as
// the option it would have printed the version and "succeeded".
TEST_F(RealDownload, OptionLikeUrlIsNeverReadAsAnOption) {
  CapturedLog log;
  Track track{"--version", "Sneaky", library_.path(), "mp3"};
  Status downloaded = Download(track, context_);
  ASSERT_FALSE(downloaded);
  EXPECT_THAT(log.linesWith("yt-dlp failed"), SizeIs(2));
  EXPECT_THAT(log.linesWith("✔"), IsEmpty());
}

}  // namespace
}  // namespace tunevane
