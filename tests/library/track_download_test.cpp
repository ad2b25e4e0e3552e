#include "library/track_download.h"
#include "library/run_stop.h"
#include "services/youtube/ytdlp_failure.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/path.h"
#include "core/short_hash.h"
#include "support/ytdlp_stub.h"
#include "platform/fs.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using testing::CapturedLog;
using testing::YtDlpStub;
using testing::TempDir;

// A JSON string as the log's list rendering writes it (the texts tests use need only
// these escapes).
std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string jsonList(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (const std::string& text : texts) out += (out.size() > 1 ? "," : "") + jsonText(text);
  return out + "]";
}

// The line without its time stamp.
std::string withoutTime(const std::string& line) { return line.substr(line.find(' ') + 1); }

struct Stand {
  TempDir library;
  YtDlpStub stub;
  RunContext context;
  std::string folder;

  // The playlist folder has a non-ASCII name (and, on Windows, backslashes in its path).
  Stand() : folder(joinPath({library.path(), "Café Mix"})) {
    (void)platform::createDirectories(folder);
    context.processes = &stub;
    context.ytDlpProgram = [this] { return stub.program(); };
  }

  Track track(const std::string& name, const std::string& url = "",
              const std::string& format = "mp3") const {
    return Track{url, name, folder, format};
  }
};

// yt-dlp works in a staging folder beside the track's file, named by a hash of its path.
std::string stagingFolder(const Track& track) {
  return joinPath({track.DirName, shortHash(platform::pathComparisonKey(track.Path())) + ".part"});
}

std::vector<std::string> downloadArgs(const std::string& selector, const Track& track) {
  const std::string templ = joinPath({stagingFolder(track), "t."}) + "%(ext)s";
  std::vector<std::string> args = {"-N", "4", "-f", selector, "-x", "--audio-format", track.Format};
  if (track.Format == "mp3") args.insert(args.end(), {"--audio-quality", "320K"});
  if (track.Format == "wav") {
    // yt-dlp's conversion writes plain 16-bit PCM, at most stereo and 48 kHz.
    args.insert(args.end(), {"--postprocessor-args",
                             "ExtractAudio+ffmpeg_o:-c:a pcm_s16le -af aformat=sample_fmts=s16:"
                             "sample_rates=48000|44100|32000|24000|22050|16000|12000|11025|8000:"
                             "channel_layouts=stereo|mono"});
  }
  args.insert(args.end(), {"--print-to-file", "after_move:%(abr)s %(acodec)s %(format_id)s",
                           joinPath({stagingFolder(track), "stream.txt"}), "-o", templ, "--",
                           track.URL});
  return args;
}

TEST(Download, SearchesByTheUnchangedNameThenDownloadsToThePath) {
  CapturedLog log;
  Stand stand;
  stand.stub.answer("search",
                    R"({"entries":[{"url":"https://v.example/watch?v=1","title":"AC/DC - Back In Black"},)"
                    R"({"url":"https://v.example/watch?v=2"}]})");
  Track track = stand.track("AC/DC: Back in Black?");

  ASSERT_TRUE(Download(track, stand.context));

  EXPECT_EQ(track.URL, "https://v.example/watch?v=1");
  EXPECT_EQ(track.Path(), joinPath({stand.folder, "AC-DC- Back in Black-.mp3"}));
  EXPECT_THAT(stand.stub.calls(),
              ElementsAre(ElementsAre("-J", "--flat-playlist", "--", "ytsearch8:AC/DC: Back in Black?"),
                          downloadArgs("bestaudio/best", track)));
  EXPECT_THAT(log.linesWith("INF downloading " + testing::quotedPathField("path", track.Path())),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("DBG downloading! url=https://v.example/watch?v=1"), SizeIs(1));
  EXPECT_THAT(log.linesWith("INF ✔ downloaded " + testing::quotedPathField("path", track.Path())),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("yt-dlp failed"), IsEmpty());
  // The finished file was moved to the track's path.
  EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
  EXPECT_TRUE(platform::statPath(stagingFolder(track)).error().is(ErrorKind::missing));
}

// The search asks for several results and takes the one that is the track's recording,
// with one debug line per result saying why it was passed over.
TEST(Download, TakesTheResultThatIsTheRecordingAndLogsWhyOthersWerePassedOver) {
  CapturedLog log;
  Stand stand;
  stand.stub.answer("search",
                    R"j({"entries":[{"url":"https://v.example/video","title":"Band - Song (Official Video)",)j"
                    R"("duration":250,"channel":"BandVEVO","view_count":900000},)"
                    R"({"url":"https://v.example/audio","title":"Band - Song","duration":205}]})");
  Track track = stand.track("Song - Band");
  track.DurationMs = 205'400;
  track.Metadata.title = "Song";
  track.Metadata.artists = {"Band"};

  ASSERT_TRUE(Download(track, stand.context));

  EXPECT_EQ(track.URL, "https://v.example/audio");
  EXPECT_THAT(log.linesWith("DBG search result channel=BandVEVO length=4:10 position=1 "
                            "title=\"Band - Song (Official Video)\" track=\"Song - Band\" "
                            "verdict=\"passed over: 45 s longer than 3:25\" views=900000"),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("DBG search result channel= length=3:25 position=2 title=\"Band - Song\""),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("taken: length close, title matches, artist matches"), SizeIs(1));
}

// Tagging is one more step before the move: when it fails (ffmpeg cannot start, ends well
// without writing its copy, or writes an empty one), one warn line names the track and the
// file yt-dlp made still lands at its path, counted as downloaded.
TEST(Download, AFailedTaggingStillMovesTheUntaggedFileIntoPlace) {
  enum class Ffmpeg { missing, writesNothing, writesAnEmptyFile };
  for (const Ffmpeg ffmpeg : {Ffmpeg::missing, Ffmpeg::writesNothing, Ffmpeg::writesAnEmptyFile}) {
    SCOPED_TRACE(static_cast<int>(ffmpeg));
    CapturedLog log;
    Stand stand;
    stand.context.ffmpegProgram = ffmpeg == Ffmpeg::missing
                                      ? joinPath({stand.library.path(), "no-ffmpeg"})
                                      : stand.stub.program();
    if (ffmpeg == Ffmpeg::writesAnEmptyFile) stand.stub.leaveEmptyTaggedFile();
    Track track = stand.track("Tagged Song", "https://v.example/1");
    track.Metadata.title = "Tagged Song";
    ASSERT_TRUE(Download(track, stand.context));
    EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
    const auto warned = log.linesWith("WRN cannot tag the download; it is kept without tags");
    ASSERT_THAT(warned, SizeIs(1));
    EXPECT_THAT(warned[0], HasSubstr("track=\"Tagged Song\""));
    EXPECT_THAT(log.linesWith("INF ✔ downloaded " + testing::quotedPathField("path", track.Path())),
                SizeIs(1));
    EXPECT_TRUE(platform::statPath(stagingFolder(track)).error().is(ErrorKind::missing));
  }
}

// A staging folder left by an interrupted run may hold a truncated conversion: were it
// reused, a try that wrote nothing would move it into place for good.
TEST(Download, ALeftoverStagingFolderIsClearedBeforeTheFirstTry) {
  CapturedLog log;
  Stand stand;
  stand.stub.leaveNoFile("first");
  Track track = stand.track("Song", "https://v.example/1");
  ASSERT_TRUE(platform::createDirectories(stagingFolder(track)));
  testing::writeFile(joinPath({stagingFolder(track), "t.mp3"}), "truncated");
  ASSERT_TRUE(Download(track, stand.context));
  EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
  EXPECT_THAT(log.linesWith("INF ✔ downloaded (fallback)"), SizeIs(1));
}

// yt-dlp adds to the name it is given: a fragmented download writes
// "t.webm.part-Frag12.part", one that merges formats "t.f251.webm.part-Frag12.part"; with a
// format ID such as "251-drc" and a mix of thousands of fragments, the longest is
// "t.f251-drc.webm.part-Frag1234.part". On Windows without long paths yt-dlp fails past 260
// characters. Its longest path is 57 characters past the playlist folder, the track's own
// 1 + its file name: no longer than the track's path exactly when the file name has at
// least 56 characters (52 before ".mp3"). The README gives these figures.
TEST(Download, YtDlpsLongestPathAgainstTheTracksOnATableOfNameLengths) {
  constexpr std::size_t kPastFolder = 57;
  for (const std::size_t nameLength : {std::size_t{0}, std::size_t{1}, std::size_t{20},
                                       std::size_t{47}, std::size_t{51}, std::size_t{52},
                                       std::size_t{53}, std::size_t{150}}) {
    SCOPED_TRACE(nameLength);
    CapturedLog log;
    Stand stand;
    Track track = stand.track(std::string(nameLength, 'n'), "https://v.example/1");
    ASSERT_TRUE(Download(track, stand.context));
    const auto calls = stand.stub.calls();
    ASSERT_THAT(calls, SizeIs(1));
    const auto o = std::find(calls[0].begin(), calls[0].end(), "-o");
    ASSERT_NE(o, calls[0].end());
    std::string longest = *(o + 1);
    longest.replace(longest.find("t.%(ext)s"), 9, "t.f251-drc.webm.part-Frag1234.part");
    EXPECT_EQ(longest.size(), stand.folder.size() + kPastFolder);
    const std::size_t fileName = nameLength + 4;
    EXPECT_EQ(track.Path().size(), stand.folder.size() + 1 + fileName);
    EXPECT_EQ(longest.size() <= track.Path().size(), nameLength >= 52);
    EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
  }
}

// yt-dlp said it succeeded but left no file: that try failed, and the next one is made.
TEST(Download, ATryThatLeavesNoFileIsAFailedTry) {
  CapturedLog log;
  Stand stand;
  stand.stub.leaveNoFile("first");
  Track track = stand.track("Song", "https://v.example/1");
  ASSERT_TRUE(Download(track, stand.context));
  EXPECT_THAT(log.linesWith("ERR failed to move the finished download to the track's path"),
              SizeIs(1));
  EXPECT_THAT(log.linesWith("INF ✔ downloaded (fallback)"), SizeIs(1));
  EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
}

// yt-dlp reads "%" in its output template as the start of a field: a name holding one
// still lands exactly at its path.
TEST(Download, NameWithPercentSignsLandsAtItsPath) {
  for (const char* name : {"100% Pure", "50%% Off", "%(title)s Mix"}) {
    SCOPED_TRACE(name);
    CapturedLog log;
    Stand stand;
    Track track = stand.track(name, "https://v.example/1");
    ASSERT_TRUE(Download(track, stand.context));
    EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
  }
}

TEST(Download, KnownUrlIsNotSearchedAndStaysAPositionalValue) {
  CapturedLog log;
  Stand stand;
  Track track = stand.track("Song", "--exec=rm -rf x", "wav");
  ASSERT_TRUE(Download(track, stand.context));
  EXPECT_THAT(stand.stub.calls(),
              ElementsAre(downloadArgs("bestaudio/best", track)));
}

// The first try lets yt-dlp take the best audio stream by its own order (no preference for
// YouTube's AAC stream, which is cut at 16 kHz); an MP3 is made at a constant 320 kb/s,
// and a WAV gets no bit rate (PCM has none). The second try prefers the AAC stream.
TEST(Download, TheFirstTryTakesTheBestStreamAndAnMp3IsMadeAt320kbs) {
  const auto valueAfter = [](const std::vector<std::string>& args, const std::string& option) {
    const auto at = std::find(args.begin(), args.end(), option);
    return at != args.end() && at + 1 != args.end() ? *(at + 1) : std::string("(none)");
  };
  for (const char* format : {"mp3", "wav"}) {
    SCOPED_TRACE(format);
    CapturedLog log;
    Stand stand;
    stand.stub.answer("first", "", 1, "ERROR: unable to download video data: HTTP Error 403");
    Track track = stand.track("Song", "https://v.example/1", format);
    ASSERT_TRUE(Download(track, stand.context));
    const auto calls = stand.stub.calls();
    ASSERT_THAT(calls, SizeIs(2));
    EXPECT_EQ(valueAfter(calls[0], "-f"), "bestaudio/best");
    EXPECT_EQ(valueAfter(calls[1], "-f"), "ba[ext=m4a]/bestaudio/best");
    for (const auto& args : calls) {
      EXPECT_EQ(valueAfter(args, "--audio-quality"), format == std::string("mp3") ? "320K" : "(none)");
    }
  }
}

// With debug lines, the stream yt-dlp took is named beside "✔ downloaded", as yt-dlp
// reported it in the staging folder; what it could not tell is "unknown".
TEST(Download, TheStreamTakenIsNamedBesideTheDownloadedLine) {
  struct Case {
    std::string report;
    std::string fields;
  };
  const Case cases[] = {
      {"129.482 opus 251", "bitrate=129k codec=opus format=251"},
      {"NA mp4a.40.2 140", "bitrate=unknown codec=mp4a.40.2 format=140"},
      {"NA NA mp4 - audio only", "bitrate=unknown codec=unknown format=\"mp4 - audio only\""},
      {"", "bitrate=unknown codec=unknown format=unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    CapturedLog log;
    Stand stand;
    if (!c.report.empty()) stand.stub.reportStream(c.report);
    Track track = stand.track("Song", "https://v.example/1");
    ASSERT_TRUE(Download(track, stand.context));
    const auto lines = log.linesWith("DBG stream taken " + c.fields + " " +
                                     testing::quotedPathField("path", track.Path()));
    EXPECT_THAT(lines, SizeIs(1)) << log.text();
  }
}

TEST(Download, TrackAlreadyOnDiskRunsNothing) {
  CapturedLog log;
  Stand stand;
  Track track = stand.track("Here");
  testing::writeFile(track.Path(), "audio");
  ASSERT_TRUE(Download(track, stand.context));
  EXPECT_THAT(stand.stub.calls(), IsEmpty());
  EXPECT_THAT(log.linesWith("DBG track '" + track.Path() + "' already exists, doing nothing ..."),
              SizeIs(1));
}

// The exact failure line, its args without the program path, and both outputs quoted.
TEST(Download, FirstTryFailsSecondSucceeds) {
  CapturedLog log;
  Stand stand;
  stand.stub.answer("first", "[generic] Extracting URL\n", 1, "ERROR: Unsupported URL: x");
  stand.stub.leaveFileOnFailure("first");
  Track track = stand.track("Ünïcode Song", "https://v.example/1");

  ASSERT_TRUE(Download(track, stand.context));

  const auto failed = log.linesWith("yt-dlp failed");
  ASSERT_THAT(failed, SizeIs(1));
  EXPECT_EQ(withoutTime(failed[0]),
            "ERR yt-dlp failed error=\"exit status 1\" args=" +
                jsonList(downloadArgs("bestaudio/best", track)) +
                " stderr=\"ERROR: Unsupported URL: x\" stdout=\"[generic] Extracting URL\\n\"\n");
  EXPECT_THAT(stand.stub.calls(), ElementsAre(downloadArgs("bestaudio/best", track),
                                              downloadArgs("ba[ext=m4a]/bestaudio/best", track)));
  EXPECT_THAT(
      log.linesWith("INF ✔ downloaded (fallback) " + testing::quotedPathField("path", track.Path())),
      SizeIs(1));
  // The track is the second try's file, not what the failed first one left.
  EXPECT_EQ(testing::readFile(track.Path()), "converted audio");
}

// YouTube's refusal stops the run: the refused track gets no second try, the stop names
// the cause and yt-dlp's error line, and a track after it starts no yt-dlp at all. Any
// other failure keeps its cause for the failed-tracks list and stops nothing.
TEST(Download, ARefusalStopsTheRunAndOtherFailuresKeepTheirCause) {
  struct Case {
    const char* what;
    std::string url;  // empty: the search is refused
    std::string stderrText;
    tools::YtDlpCause cause;
    bool stops;
    std::size_t calls;
  };
  const std::vector<Case> cases = {
      {"bot check on the first try", "https://v.example/1",
       "WARNING: x\nERROR: [youtube] abc: Sign in to confirm you're not a bot.",
       tools::YtDlpCause::botCheck, true, 1},
      {"429 on the search", "", "ERROR: [youtube:search] HTTP Error 429: Too Many Requests",
       tools::YtDlpCause::tooManyRequests, true, 1},
      {"video unavailable: both tries, no stop", "https://v.example/1",
       "ERROR: [youtube] abc: Video unavailable", tools::YtDlpCause::unavailable, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    Stand stand;
    RunStop stop;
    stand.context.stop = &stop;
    for (const char* kind : {"search", "first", "second"}) stand.stub.answer(kind, "", 1, c.stderrText);
    Track track = stand.track("Lost Song", c.url);

    Status result = Download(track, stand.context);
    ASSERT_FALSE(result);
    EXPECT_EQ(tools::ytDlpCauseOf(result.error()), c.cause);
    EXPECT_EQ(stand.stub.calls().size(), c.calls);
    EXPECT_EQ(stop.stopped(), c.stops);
    if (!c.stops) continue;
    EXPECT_EQ(stop.cause(), c.cause);
    EXPECT_EQ(stop.errorLine(), tools::ytDlpErrorLine(c.stderrText));

    // The next track, searched or not, starts nothing.
    for (const std::string& url : {std::string(), std::string("https://v.example/2")}) {
      Track next = stand.track("Next Song", url);
      Status left = Download(next, stand.context);
      ASSERT_FALSE(left);
      EXPECT_TRUE(left.error().is(RunStopKind::leftForNextRun));
    }
    EXPECT_EQ(stand.stub.calls().size(), c.calls);
  }
}

struct FailureCase {
  const char* title;
  bool startable;               // false: the program path does not exist
  std::string url;              // empty: a search comes first
  int searchExit;
  std::string searchOut;
  std::string error;            // the returned error; "<path>" stands for the track path
  size_t calls;                 // yt-dlp runs
  size_t failedLines;           // "yt-dlp failed" lines
  bool cutFiles;                // each failing try leaves a file where yt-dlp writes
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.title; }

class DownloadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(DownloadFailure, ReturnsItsErrorAndLogsEachFailedTry) {
  const FailureCase& c = GetParam();
  CapturedLog log;
  Stand stand;
  stand.stub.answer("search", c.searchOut, c.searchExit);
  stand.stub.answer("first", "", 2);
  stand.stub.answer("second", "", 3);
  if (c.cutFiles) {
    stand.stub.leaveFileOnFailure("first");
    stand.stub.leaveFileOnFailure("second");
  }
  if (!c.startable) {
    stand.context.ytDlpProgram = [&] { return joinPath({stand.library.path(), "no-yt-dlp"}); };
  }
  Track track = stand.track("Lost Song", c.url);

  Status result = Download(track, stand.context);

  ASSERT_FALSE(result);
  std::string expected = c.error;
  if (auto at = expected.find("<path>"); at != std::string::npos) {
    expected.replace(at, 6, track.Path());
  }
  EXPECT_THAT(result.error().message(), ::testing::StartsWith(expected));
  EXPECT_EQ(stand.stub.calls().size(), c.calls);
  const auto failed = log.linesWith("yt-dlp failed");
  EXPECT_THAT(failed, SizeIs(c.failedLines));
  for (const std::string& line : failed) {
    // A program that cannot start leaves both captures empty.
    if (!c.startable) {
      EXPECT_THAT(line, ::testing::EndsWith(" stderr= stdout=\n"));
    }
  }
  EXPECT_THAT(log.linesWith("✔"), IsEmpty());
  // What a failed try wrote is never taken for the track: the next run downloads it again.
  EXPECT_THAT(stand.stub.writtenFiles(), SizeIs(c.cutFiles ? 2 : 0));
  EXPECT_FALSE(platform::statPath(track.Path()));
  EXPECT_FALSE(track.ExistsLocally());
  // Nor is the staging folder left behind, with or without what a try wrote into it.
  const Result<platform::EntryKind> staging = platform::statPath(stagingFolder(track));
  ASSERT_FALSE(staging);
  EXPECT_TRUE(staging.error().is(ErrorKind::missing));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DownloadFailure,
    ::testing::Values(
        FailureCase{"BothTriesFail", true, "https://v.example/1", 0, "",
                    "failed to download '<path>' after all attempts", 2, 2, false},
        FailureCase{"BothTriesFailLeavingCutFiles", true, "https://v.example/1", 0, "",
                    "failed to download '<path>' after all attempts", 2, 2, true},
        FailureCase{"CannotStartWithUrl", false, "https://v.example/1", 0, "",
                    "failed to download '<path>' after all attempts", 0, 2, false},
        FailureCase{"CannotStartSearch", false, "", 0, "", "failed to execute yt-dlp: ", 0, 0, false},
        FailureCase{"SearchExitsNonZero", true, "", 1, "",
                    "failed to execute yt-dlp: exit status 1", 1, 0, false},
        FailureCase{"SearchNotJson", true, "", 0, "ERROR: no such thing",
                    "failed to parse JSON: invalid JSON", 1, 0, false},
        FailureCase{"SearchWrongKind", true, "", 0, R"({"entries":{"url":"x"}})",
                    "failed to parse JSON: ", 1, 0, false},
        FailureCase{"NoResult", true, "", 0, R"({"entries":[]})",
                    "no results found for song: Lost Song", 1, 0, false},
        FailureCase{"NullEntries", true, "", 0, R"({"entries":null})",
                    "no results found for song: Lost Song", 1, 0, false},
        FailureCase{"NoAcceptableResult", true, "", 0,
                    R"j({"entries":[{"url":"u","title":"Lost Song (Live)","duration":200}]})j",
                    "only other versions in the only result (first: 'Lost Song (Live)', live)", 1,
                    0, false}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.title; });

TEST(Download, EmptyUrlFromTheSearchIsTriedAsTheLastArgument) {
  CapturedLog log;
  Stand stand;
  stand.stub.answer("search", R"({"entries":[{"title":"Lost Song"}]})");
  stand.stub.answer("first", "", 1);
  stand.stub.answer("second", "", 1);
  Track track = stand.track("Lost Song");
  Status result = Download(track, stand.context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "failed to download '" + track.Path() + "' after all attempts");
  EXPECT_THAT(log.linesWith("yt-dlp failed"), SizeIs(2));
  const auto calls = stand.stub.calls();
  ASSERT_THAT(calls, SizeIs(3));
  EXPECT_EQ(calls[1].back(), "");
  EXPECT_EQ(calls[2].back(), "");
}

}  // namespace
}  // namespace tunevane
