// Tagging a finished download with the real ffmpeg, read back with ffprobe.
#include "library/track_tagging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path.h"
#include "library/cover_cache.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/run_tool.h"

namespace tunevane {
namespace {

using testing::TempDir;

using testing::runTool;

// A tone in `file` (its format by its name), or a picture when `source` is an image source.
void makeMedia(const std::string& source, const std::string& file,
               std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi",
                                   "-i", source};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(file);
  const platform::ProcessResult made = runTool("ffmpeg", args);
  ASSERT_TRUE(made.status) << made.err;
}

class Tagging : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
      if (!platform::findProgram(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    makeMedia("color=c=blue:s=16x16", joinPath({media_.path(), "c.jpg"}), {"-frames:v", "1"});
    makeMedia("color=c=green:s=16x16", joinPath({media_.path(), "c.png"}), {"-frames:v", "1"});
    bodies_["/cover.jpg"] = testing::readFile(joinPath({media_.path(), "c.jpg"}));
    bodies_["/cover.png"] = testing::readFile(joinPath({media_.path(), "c.png"}));
    bodies_["/not-an-image"] = "<html>no cover here</html>";
    // Starts as a JPEG does, and is none: ffmpeg refuses it.
    bodies_["/junk.jpg"] = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(4096, 'j');
    server_ = std::make_unique<testing::LoopbackServer>(
        [this](const testing::RecordedRequest& request) {
          testing::CannedResponse response;
          if (auto body = bodies_.find(request.path()); body != bodies_.end()) {
            response.body = body->second;
          } else {
            response.status = 404;
          }
          return response;
        });
    covers_ = std::make_unique<CoverCache>([] { return net::makeHttpTransport(); });
    context_.processes = &platform::systemProcessRunner();
    context_.ffmpegProgram = "ffmpeg";
    context_.covers = covers_.get();
  }

  // A staged download of `format` in a staging folder of its own.
  std::string stage(const std::string& format) {
    const std::string file = joinPath({staging_.path(), "t." + format});
    makeMedia("sine=frequency=440:duration=1", file);
    return file;
  }

  static Track track(const std::string& format) {
    Track track{"", "Ignored File Name", "", format};
    // Values a careless argument list would take for options, files or other keys.
    track.Metadata.title = "-y Naïve Café ☕";
    track.Metadata.artists = {"title=Forged", "-i /etc/passwd"};
    track.Metadata.albumData = std::make_shared<const AlbumData>(AlbumData{
        .album = "Album: \"Live\"\nDisc", .albumArtists = {"Various"},
        .releaseDate = "2021-05-14", .coverUrl = ""});
    track.Metadata.trackNumber = 7;
    track.Metadata.discNumber = 2;
    track.Metadata.isrc = "USRC17607839";
    return track;
  }

  // The album's data is shared and never changed: a cover comes with a record of its own.
  static void setCover(Track& track, std::string cover) {
    AlbumData album = *track.Metadata.albumData;
    album.coverUrl = std::move(cover);
    track.Metadata.albumData = std::make_shared<const AlbumData>(std::move(album));
  }

  // The container's tags as ffprobe reads them back.
  static std::map<std::string, std::string> tagsIn(const std::string& file) {
    const platform::ProcessResult probed = runTool(
        "ffprobe", {"-v", "error", "-show_entries", "format_tags", "-of", "json", "file:" + file});
    EXPECT_TRUE(probed.status) << probed.err;
    std::map<std::string, std::string> tags;
    const auto json = nlohmann::json::parse(probed.out, nullptr, false);
    if (!json.is_object()) return tags;
    const nlohmann::json found =
        json.value("format", nlohmann::json::object()).value("tags", nlohmann::json::object());
    for (const auto& [key, value] : found.items()) {
      if (key != "encoder") tags[key] = value.get<std::string>();
    }
    return tags;
  }

  // The embedded picture's bytes, or empty when the file has none.
  std::string pictureIn(const std::string& file) {
    const std::string out = joinPath({media_.path(), "picture.out"});
    (void)platform::removeFile(out);
    const platform::ProcessResult extracted =
        runTool("ffmpeg", {"-nostdin", "-loglevel", "error", "-y", "-i", "file:" + file, "-map",
                           "0:v", "-c", "copy", "-f", "image2pipe", "file:" + out});
    return extracted.status ? testing::readFile(out) : std::string();
  }

  std::string url(const std::string& path) const { return server_->baseUrl() + path; }

  TempDir media_;
  TempDir staging_;
  std::map<std::string, std::string> bodies_;
  std::unique_ptr<testing::LoopbackServer> server_;
  std::unique_ptr<CoverCache> covers_;
  RunContext context_;
};

const std::map<std::string, std::string> kMp3Tags = {
    {"title", "-y Naïve Café ☕"},     {"artist", "title=Forged, -i /etc/passwd"},
    {"album", "Album: \"Live\"\nDisc"}, {"album_artist", "Various"},
    {"date", "2021-05-14"},            {"track", "7"},
    {"disc", "2"},                     {"TSRC", "USRC17607839"}};

// Every value reads back exactly, none became an option or a file, the staged file is
// left as it was, and the cover is embedded byte for byte when one can be had; a cover
// that ffmpeg cannot read leaves the tags without one.
TEST_F(Tagging, Mp3GetsId3v23TagsAndTheCoverAsItIs) {
  struct Case {
    std::string cover;     // address path; empty: the track names none
    std::string embedded;  // the bytes expected in the file; empty: no picture
  };
  const std::vector<Case> cases = {
      {"/cover.jpg", bodies_["/cover.jpg"]},
      {"/cover.png", bodies_["/cover.png"]},
      {"/missing.jpg", ""},
      {"/not-an-image", ""},
      {"/junk.jpg", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cover);
    const std::string staged = stage("mp3");
    const std::string before = testing::readFile(staged);
    Track mp3 = track("mp3");
    if (!c.cover.empty()) setCover(mp3, url(c.cover));
    Result<std::string> tagged = tagStagedFile(mp3, staged, staging_.path(), context_);
    ASSERT_TRUE(tagged) << tagged.error().message();
    EXPECT_EQ(tagsIn(*tagged), kMp3Tags);
    EXPECT_EQ(testing::readFile(*tagged).substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_EQ(pictureIn(*tagged), c.embedded);
    EXPECT_EQ(testing::readFile(staged), before);
    ASSERT_TRUE(platform::removeTree(staging_.path()));
    ASSERT_TRUE(platform::createDirectories(staging_.path()));
  }
  // No file appeared where a value would have named one.
  EXPECT_FALSE(platform::statPath("/etc/passwd.mp3"));
}

TEST_F(Tagging, WavCarriesTitleArtistAlbumDateAndTrack) {
  Track wav = track("wav");
  setCover(wav, url("/cover.jpg"));
  Result<std::string> tagged = tagStagedFile(wav, stage("wav"), staging_.path(), context_);
  ASSERT_TRUE(tagged) << tagged.error().message();
  EXPECT_EQ(tagsIn(*tagged), (std::map<std::string, std::string>{
                                 {"title", "-y Naïve Café ☕"},
                                 {"artist", "title=Forged, -i /etc/passwd"},
                                 {"album", "Album: \"Live\"\nDisc"},
                                 {"date", "2021-05-14"},
                                 {"track", "7"}}));
  EXPECT_EQ(testing::readFile(*tagged).substr(0, 4), "RIFF");
  // WAV carries no picture, so the cover is not even fetched.
  EXPECT_TRUE(server_->requests().empty());
}

// The "fmt " chunk of a RIFF WAVE file, walked chunk by chunk.
struct WavFormat {
  int formatTag = -1;
  int channels = 0;
  long sampleRate = 0;
  int bitsPerSample = 0;
};

WavFormat wavFormatOf(const std::string& bytes) {
  const auto u16 = [&bytes](std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
  };
  const auto u32 = [&](std::size_t at) { return long(u16(at)) | long(u16(at + 2)) << 16; };
  WavFormat format;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return format;
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const long size = u32(at + 4);
    if (bytes.compare(at, 4, "fmt ") == 0 && at + 24 <= bytes.size()) {
      format.formatTag = u16(at + 8);
      format.channels = u16(at + 10);
      format.sampleRate = u32(at + 12);
      format.bitsPerSample = u16(at + 22);
      return format;
    }
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return format;
}

// CDJs refuse WAVE_FORMAT_EXTENSIBLE, which ffmpeg writes for a source of more bits, more
// channels or a higher rate; whatever the source, the WAV is plain 16-bit PCM of at most
// two channels and 48 kHz, and a rate and layout that fit are kept (never upsampled).
TEST_F(Tagging, WavIsPlainPcmWhateverTheSource) {
  struct Case {
    std::string filter;  // lavfi source
    std::vector<std::string> options;
    int channels;
    long sampleRate;
  };
  const std::vector<Case> cases = {
      {"sine=frequency=440:sample_rate=96000:duration=1",
       {"-af", "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0", "-c:a", "pcm_s24le"}, 2, 48000},
      {"sine=frequency=440:sample_rate=44100:duration=1", {"-c:a", "pcm_f32le"}, 1, 44100},
      {"sine=frequency=440:sample_rate=22050:duration=1", {"-ac", "2", "-c:a", "pcm_s32le"}, 2, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    const std::string staged = joinPath({staging_.path(), "t.wav"});
    makeMedia(c.filter, staged, c.options);
    ASSERT_NE(wavFormatOf(testing::readFile(staged)).formatTag, 1);  // the source is not plain
    Result<std::string> tagged = tagStagedFile(track("wav"), staged, staging_.path(), context_);
    ASSERT_TRUE(tagged) << tagged.error().message();
    const WavFormat format = wavFormatOf(testing::readFile(*tagged));
    EXPECT_EQ(format.formatTag, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.channels, c.channels);
    EXPECT_EQ(format.sampleRate, c.sampleRate);
    ASSERT_TRUE(platform::removeTree(staging_.path()));
    ASSERT_TRUE(platform::createDirectories(staging_.path()));
  }
}

TEST_F(Tagging, AnFfmpegThatCannotRunOrFailsIsAnError) {
  const std::string staged = stage("mp3");
  context_.ffmpegProgram = joinPath({media_.path(), "no-such-ffmpeg"});
  Result<std::string> tagged = tagStagedFile(track("mp3"), staged, staging_.path(), context_);
  EXPECT_FALSE(tagged);

  // The real ffmpeg on a file that is no audio.
  context_.ffmpegProgram = "ffmpeg";
  const std::string junk = joinPath({staging_.path(), "junk.mp3"});
  ASSERT_TRUE(platform::writeNewFile(junk, "not audio"));
  tagged = tagStagedFile(track("mp3"), junk, staging_.path(), context_);
  ASSERT_FALSE(tagged);
  EXPECT_THAT(tagged.error().message(), ::testing::StartsWith("ffmpeg: exit status"));
}

}  // namespace
}  // namespace tunevane
