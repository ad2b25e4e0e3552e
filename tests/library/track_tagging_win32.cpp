// The Windows build's tagging with the real ffmpeg.exe (scripts/install-deps.sh fetches
// it): an MP3 made at a constant 320 kb/s keeps its audio as it is, and gets its tags and
// its cover.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"
#include "library/cover_cache.h"
#include "library/track_tagging.h"
#include "platform/fs.h"
#include "support/loopback_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using testing::runTool;

// The build's ffmpeg.exe as a drive-letter path, as the program's own lookup finds one
// (Wine shows the Unix root as drive Z:).
std::string windowsFfmpeg() {
  std::string path = TUNEVANE_WINDOWS_FFMPEG;
  if (path.starts_with('/')) {
    path = "Z:" + path;
    for (char& c : path) c = c == '/' ? '\\' : c;
  }
  return path;
}

// MPEG-1 Layer III bit rates (kb/s) by a frame header's index.
constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};

// The MPEG-1 Layer III frames of an MP3 after its ID3v2 tag, walked header by header up
// to the end or an ID3v1 tag; empty when they cannot be walked.
std::vector<std::string_view> mpegFrames(std::string_view bytes) {
  const auto byte = [bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  std::size_t at = 0;
  if (bytes.starts_with("ID3") && bytes.size() >= 10) {
    at = 10 + (std::size_t(byte(6)) << 21 | std::size_t(byte(7)) << 14 |
               std::size_t(byte(8)) << 7 | byte(9));
  }
  static constexpr int kRates[] = {44100, 48000, 32000, 0};
  std::vector<std::string_view> frames;
  while (at + 4 <= bytes.size() && bytes.substr(at, 3) != "TAG") {
    // Sync, MPEG-1, Layer III.
    if (byte(at) != 0xFF || (byte(at + 1) & 0xFE) != 0xFA) return {};
    const int kbps = kKbps[byte(at + 2) >> 4];
    const int rate = kRates[(byte(at + 2) >> 2) & 3];
    if (kbps == 0 || rate == 0) return {};
    const std::size_t size = 144 * kbps * 1000 / rate + ((byte(at + 2) >> 1) & 1);
    if (at + size > bytes.size()) return {};
    frames.push_back(bytes.substr(at, size));
    at += size;
  }
  return frames;
}

int frameKbps(std::string_view frame) {
  return kKbps[static_cast<unsigned char>(frame[2]) >> 4];
}

// The frames that carry audio: without the leading Xing/Info frame, which a muxer writes
// anew for every file (its own name and a checksum of the file's audio).
std::vector<std::string_view> audioFrames(std::vector<std::string_view> frames) {
  // The tag stands after the header and side information, within the first 40 bytes.
  const std::string_view head = frames.empty() ? "" : frames.front().substr(0, 40);
  if (head.find("Info") != std::string_view::npos || head.find("Xing") != std::string_view::npos) {
    frames.erase(frames.begin());
  }
  return frames;
}

// The file's tags as ffmpeg reads them back (its metadata text, no value holding a
// character that text escapes).
std::map<std::string, std::string> readTags(const std::string& ffmpeg, const std::string& file,
                                            const std::string& scratch) {
  const platform::ProcessResult read =
      runTool(ffmpeg, {"-nostdin", "-loglevel", "error", "-y", "-i", "file:" + file, "-f",
                       "ffmetadata", "file:" + scratch});
  EXPECT_TRUE(read.status) << read.err;
  std::map<std::string, std::string> tags;
  const std::string text = testing::readFile(scratch);
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (const std::size_t equals = line.find('=');
        !line.starts_with(';') && equals != std::string::npos && !line.starts_with("encoder=")) {
      tags[line.substr(0, equals)] = line.substr(equals + 1);
    }
    start = end + 1;
  }
  return tags;
}

TEST(WindowsTagging, KeepsA320kbpsMp3sAudioAsItIsWithTheRealFfmpegExe) {
  const std::string ffmpeg = windowsFfmpeg();
  if (!platform::statPath(ffmpeg)) {
    GTEST_SKIP() << "no ffmpeg.exe at " << ffmpeg << " (scripts/install-deps.sh fetches it)";
  }
  testing::TempDir media;
  testing::TempDir staging;
  // A download as the program makes it: full-band noise at a constant 320 kb/s.
  const std::string staged = joinPath({staging.path(), "t.mp3"});
  const std::string cover = joinPath({media.path(), "c.jpg"});
  const auto make = [&ffmpeg](const std::string& source, std::vector<std::string> options,
                              const std::string& file) {
    std::vector<std::string> args = {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", source};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("file:" + file);
    const platform::ProcessResult made = runTool(ffmpeg, args);
    ASSERT_TRUE(made.status) << made.err;
  };
  make("anoisesrc=color=white:duration=3:sample_rate=44100:amplitude=0.5",
       {"-ac", "2", "-c:a", "libmp3lame", "-b:a", "320k", "-f", "mp3"}, staged);
  make("color=c=blue:s=16x16", {"-frames:v", "1"}, cover);
  ASSERT_FALSE(HasFatalFailure());
  const std::string before = testing::readFile(staged);
  const std::vector<std::string_view> stagedFrames = audioFrames(mpegFrames(before));
  ASSERT_GT(stagedFrames.size(), 100u);

  const std::string coverBytes = testing::readFile(cover);
  testing::LoopbackServer server([&coverBytes](const testing::RecordedRequest&) {
    testing::CannedResponse response;
    response.body = coverBytes;
    return response;
  });
  CoverCache covers([] { return net::makeHttpTransport(); });
  RunContext context;
  context.processes = &platform::systemProcessRunner();
  context.ffmpegProgram = ffmpeg;
  context.covers = &covers;
  Track track{"", "Nuit Blanche", "", "mp3"};
  track.Metadata.title = "Naïve Café ☕";
  track.Metadata.artists = {"Zoë", "Ночной город"};
  track.Metadata.albumData = std::make_shared<const AlbumData>(AlbumData{
      .album = "夜に駆ける", .albumArtists = {"Various"}, .releaseDate = "2021-05-14",
      .coverUrl = server.baseUrl() + "/cover.jpg"});
  track.Metadata.trackNumber = 7;
  track.Metadata.discNumber = 2;
  track.Metadata.isrc = "USRC17607839";

  Result<std::string> tagged = tagStagedFile(track, staged, staging.path(), context);
  ASSERT_TRUE(tagged) << tagged.error().message();

  const std::string after = testing::readFile(*tagged);
  const std::vector<std::string_view> frames = mpegFrames(after);
  ASSERT_FALSE(frames.empty()) << "the tagged file's frames cannot be walked";
  for (std::string_view frame : frames) ASSERT_EQ(frameKbps(frame), 320);
  // Byte for byte the same audio: nothing was decoded and encoded again, so its band and
  // level are the download's.
  const std::vector<std::string_view> taggedFrames = audioFrames(frames);
  EXPECT_EQ(taggedFrames.size(), stagedFrames.size());
  EXPECT_TRUE(taggedFrames == stagedFrames) << "the audio frames differ";
  EXPECT_EQ(after.substr(0, 4), std::string("ID3\x03", 4));
  EXPECT_EQ(readTags(ffmpeg, *tagged, joinPath({media.path(), "tags.txt"})),
            (std::map<std::string, std::string>{{"title", "Naïve Café ☕"},
                                                {"artist", "Zoë, Ночной город"},
                                                {"album", "夜に駆ける"},
                                                {"album_artist", "Various"},
                                                {"date", "2021-05-14"},
                                                {"track", "7"},
                                                {"disc", "2"},
                                                {"TSRC", "USRC17607839"}}));
  EXPECT_NE(after.find(coverBytes), std::string::npos) << "the cover is not embedded as it is";
  EXPECT_EQ(testing::readFile(staged), before);
}

}  // namespace
}  // namespace tunevane
