// Runs the real program, built against loopback stand-ins for the hosted services, with a
// fresh home folder and standard input already at its end.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "core/build_settings.h"
#include "core/path.h"
#include "platform/fs.h"
#include "platform/library_lock.h"
#include "platform/process.h"
#include "platform/tool_platform.h"
#include "support/child_process.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tool_stub.h"
#include "tools/ytdlp_age.h"
#include "support/text_lines.h"

namespace tunevane {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::CannedResponse;
using testing::jsonAnswer;
using testing::LoopbackServer;
using testing::pathField;
using testing::RecordedRequest;
using testing::ScopedEnv;
using testing::TempDir;
using testing::splitLines;
using testing::readFile;
using testing::writeFile;

constexpr const char* kToken = "loopback-token-7c1e";

// Index of the first line holding `part` at or after `from`; -1 when there is none.
int lineWith(const std::vector<std::string>& lines, const std::string& part, int from = 0) {
  for (int i = from; i < static_cast<int>(lines.size()); ++i) {
    if (lines[i].find(part) != std::string::npos) return i;
  }
  return -1;
}


bool exists(const std::string& path) { return platform::statPath(path).has_value(); }

const platform::ToolPlatform kToolFacts = platform::nativeToolPlatform();

// PATH with `dir` first; on Windows the system folders follow (cmd, reg), which hold
// neither yt-dlp nor ffmpeg.
std::string pathWith(const std::string& dir, const std::string& systemPath) {
  return kToolFacts.windowsTools ? dir + ";" + systemPath : dir;
}

// Stand-in yt-dlp, ffmpeg and deno in `dir`, for runs that are not about them.
std::string pathWithStandIns(const std::string& dir, const std::string& systemPath) {
  testing::installToolStub(dir, "yt-dlp");
  testing::installToolStub(dir, "ffmpeg");
  testing::installToolStub(dir, "deno");
  return pathWith(dir, systemPath);
}

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
  std::vector<std::string> lines;
};

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program would take that folder over every home-based choice.
    if (exists("/app/playlists")) GTEST_SKIP() << "/app/playlists exists on this machine";
  }

  // The catalogue stand-in answers every request with `catalogue` (without one, nothing
  // listens on its port); the accounts stand-in with `token`.
  ProgramRun runProgram(std::optional<CannedResponse> catalogue,
                        CannedResponse token = tokenAnswer(kToken),
                        std::vector<std::string> args = {}) {
    LoopbackServer accounts([token](const RecordedRequest&) { return token; },
                            TUNEVANE_TEST_ACCOUNTS_PORT);
    std::optional<LoopbackServer> supabase;
    if (catalogue) {
      supabase.emplace([answer = *catalogue](const RecordedRequest&) { return answer; },
                       TUNEVANE_TEST_CATALOGUE_PORT);
    }

    platform::ProcessSpec spec;
    const std::string self = platform::executablePath().value_or("");
    spec.program = joinPath({parentPath(self), TUNEVANE_UNDER_TEST_NAME});
    spec.args = std::move(args);
    spec.stdoutMode = platform::StreamMode::capture;
    spec.stderrMode = platform::StreamMode::capture;

    auto child = std::async(std::launch::async, [&] { return platform::systemProcessRunner().run(spec); });
    if (child.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      std::fprintf(stderr, "FATAL: the program did not end\n");
      std::fflush(stderr);
      std::_Exit(1);
    }
    const platform::ProcessResult result = child.get();
    tokenRequests_ = accounts.requests();
    catalogueRequests_ = supabase ? supabase->requests() : std::vector<RecordedRequest>{};

    ProgramRun run;
    run.out = result.out;
    run.err = result.err;
    run.lines = splitLines(result.out);
    if (result.status) {
      run.exitCode = 0;
    } else {
      const std::string why = result.status.error().message();
      const std::string prefix = "exit status ";
      run.exitCode = why.starts_with(prefix) ? std::atoi(why.c_str() + prefix.size()) : -1;
    }
    return run;
  }

  static CannedResponse tokenAnswer(const std::string& token) {
    return jsonAnswer("{\"access_token\":\"" + token + "\",\"token_type\":\"Bearer\"}");
  }

  std::string library() const { return joinPath({home_.path(), "Desktop", "playlists"}); }

  // Nothing secret in anything the program wrote.
  void expectNoSecrets(const ProgramRun& run) const {
    for (std::string_view secret : {settings::catalogueApiKey, settings::fallbackClientId,
                                    settings::fallbackClientSecret, std::string_view(kToken),
                                    std::string_view("from the embedded file")}) {
      EXPECT_THAT(run.out, Not(HasSubstr(std::string(secret))));
      EXPECT_THAT(run.err, Not(HasSubstr(std::string(secret))));
    }
  }

  TempDir home_;
  const std::string systemPath_ = platform::getEnv("PATH").value_or("");
  TempDir tools_;
  // The child inherits these: stand-ins for yt-dlp and ffmpeg, its own home, plain lines, debug lines included, and the
  // build's fallback Spotify pair (empty variables count as unset).
  ScopedEnv pathVar_{"PATH", pathWithStandIns(tools_.path(), systemPath_)};
  ScopedEnv homeVar_{"HOME", home_.path()};
  ScopedEnv profileVar_{"USERPROFILE", home_.path()};
  ScopedEnv noColor_{"NO_COLOR", "1"};
  ScopedEnv debug_{"DEBUG", "true"};
  ScopedEnv id1_{"SPOTIFY_CLIENT_ID", ""};
  ScopedEnv secret1_{"SPOTIFY_CLIENT_SECRET", ""};
  ScopedEnv id2_{"SPOTIPY_CLIENT_ID", ""};
  ScopedEnv secret2_{"SPOTIPY_CLIENT_SECRET", ""};
  std::vector<RecordedRequest> tokenRequests_;
  std::vector<RecordedRequest> catalogueRequests_;
};

// Standard input is at its end from the start, so the final wait ends at once.
TEST_F(ProgramTest, EmptyCatalogueRunsToThePromptAndExitsZero) {
  const ProgramRun run = runProgram(jsonAnswer("[]"));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto& lines = run.lines;
  ASSERT_FALSE(lines.empty());
  const int banner = lineWith(lines, "NOW ON WINDOWS!!!!!!!!!!!!!!!!!");
  const int loaded = lineWith(lines, "INF loaded 1 env vars from embedded .env");
  const int dir = lineWith(lines, "INF Using playlists directory");
  const int fetching = lineWith(lines, "INF Fetching playlists from Supabase...");
  const int grouped = lineWith(lines, "INF Playlists grouped by DJ djs=0");
  const int expected = lineWith(lines, "INF Expected playlists (from DB) that must exist at the end:");
  const int total = lineWith(lines, "INF total must-exist playlists (from DB) count=0");
  const int toDownload = lineWith(lines, "WRN Total tracks to download: 0");
  const int repeated = lineWith(lines, "INF Repeated tracks: 0");
  const int done = lineWith(lines, "INF ---DONE---");
  const int prompt = lineWith(lines, "INF Press Enter to exit...");
  const std::vector<int> order = {banner, loaded, dir, fetching, grouped, expected,
                                  total,  toDownload, repeated, done, prompt};
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_GE(order[i], 0) << "line " << i << " missing:\n" << run.out;
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << "line " << i << " out of order:\n" << run.out;
    }
  }
  EXPECT_EQ(prompt, static_cast<int>(lines.size()) - 1) << "nothing follows the prompt";
  EXPECT_THAT(lines[dir], HasSubstr(pathField("playlists_dir", library())));
  EXPECT_TRUE(exists(library()));

  ASSERT_EQ(tokenRequests_.size(), 1u);
  EXPECT_EQ(tokenRequests_[0].path(), "/api/token");
  ASSERT_EQ(catalogueRequests_.size(), 1u);
  EXPECT_EQ(catalogueRequests_[0].path(), "/rest/v1/playlists");
  expectNoSecrets(run);
}

const std::vector<std::string> kNoArgumentLog = {
    "",
    "\t  __                                                  ",
    "\t_/  |_ __ __  ____   _______  _______    ____   ____  ",
    "\t\\   __\\  |  \\/    \\_/ __ \\  \\/ /\\__  \\  /    \\_/ __ \\ ",
    "\t |  | |  |  /   |  \\  ___/\\   /  / __ \\|   |  \\  ___/ ",
    "\t |__| |____/|___|  /\\___  >\\_/  (____  /___|  /\\___  >",
    "\t\t                 \\/     \\/           \\/     \\/     \\/ ",
    "\t\t\t\t",
    "\tNOW ON WINDOWS!!!!!!!!!!!!!!!!!",
    " \t",
    "INF ffmpeg available dir=<tools>",
    "DBG binary passed test: <tools>/yt-dlp",
    "INF \xE2\x9C\x93 selected yt-dlp from PATH: <tools>/yt-dlp",
    "INF deno available dir=<tools>",
    "INF Using yt-dlp binary yt_dlp=<tools>/yt-dlp",
    "INF yt-dlp version yt_dlp_version=2099.01.01-stub",
    "INF ffmpeg available ffmpeg=ffmpeg ffmpeg_version=\"ffmpeg version 99.0-stub Copyright (c) the tests\"",
    "INF deno available deno=deno deno_version=\"deno 9.9.9-stub (stable, release, the tests)\"",
    "INF loaded 1 env vars from embedded .env",
    "INF Using playlists directory playlists_dir=<library>",
    "DBG getting spotify ACCESS_TOKEN ...",
    "INF Fetching playlists from Supabase...",
    "INF Playlists grouped by DJ djs=0",
    "INF Expected playlists (from DB) that must exist at the end:",
    "INF total must-exist playlists (from DB) count=0",
    "WRN Total tracks to download: 0",
    "INF Repeated tracks: 0",
    "WRN no DB playlists for DJ; skipping prune for safety dj=gone",
    "INF ---DONE---",
    "INF Press Enter to exit...",
};

// A start without arguments logs what it always logged, line for line: the lines below
// are those of the program before it knew any argument (times and temporary paths
// replaced). A dropped DJ folder makes the prune speak.
TEST_F(ProgramTest, AStartWithoutArgumentsLogsExactlyWhatItAlwaysDid) {
  if (kToolFacts.windowsTools) GTEST_SKIP() << "the lines hold POSIX tool paths";
  ASSERT_TRUE(platform::createDirectories(joinPath({library(), "gone", "Old-Set"})));
  const ProgramRun run = runProgram(jsonAnswer("[]"));
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;

  std::vector<std::string> lines;
  for (std::string line : run.lines) {
    // "15:04:05.000 INF ..." -> "INF ...".
    const std::size_t space = line.find(' ');
    if (space != std::string::npos && line.compare(space + 1, 4, "INF ") == 0 ||
        space != std::string::npos && line.compare(space + 1, 4, "DBG ") == 0 ||
        space != std::string::npos && line.compare(space + 1, 4, "WRN ") == 0) {
      line.erase(0, space + 1);
    }
    for (const auto& [path, name] : {std::pair{library(), "<library>"},
                                     std::pair{tools_.path(), "<tools>"}}) {
      for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.replace(at, path.size(), name);
    }
    lines.push_back(line);
  }
  const std::vector<std::string> expected = kNoArgumentLog;
  EXPECT_EQ(lines, expected) << run.out;
}

// --help and --version answer and end; anything else is named and refused. None of them
// shows the banner, asks a service, makes the library or waits for Enter.
TEST_F(ProgramTest, ArgumentsOtherThanAPreviewAnswerAndEndAtOnce) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> out;  // each starts a line of standard output, in order
    std::string err;               // all of standard error
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, {"Usage: tunevane [--dry-run | -n] [--help] [--version]", "  -n, --dry-run"}, ""},
      {{"--version"}, 0, {"tunevane 1.0.0"}, ""},
      {{"--bogus"}, 2, {}, "tunevane: unknown argument '--bogus'; see 'tunevane --help'\n"},
      {{"-n", "extra"}, 2, {}, "tunevane: unknown argument 'extra'; see 'tunevane --help'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramRun run = runProgram(jsonAnswer("[]"), tokenAnswer(kToken), c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_EQ(run.err, c.err);
    int from = 0;
    for (const std::string& line : c.out) {
      const int at = lineWith(run.lines, line, from);
      EXPECT_GE(at, from) << line << "\n" << run.out;
      from = at + 1;
    }
    if (c.out.empty()) EXPECT_EQ(run.out, "");
    EXPECT_THAT(run.out, Not(HasSubstr("NOW ON WINDOWS")));
    EXPECT_THAT(run.out, Not(HasSubstr("Press Enter")));
    EXPECT_TRUE(tokenRequests_.empty());
    EXPECT_TRUE(catalogueRequests_.empty());
    EXPECT_FALSE(exists(library()));
  }
}

TEST_F(ProgramTest, RefusedCatalogueIsLoggedAndTheRunGoesOnRemovingNothing) {
  const std::string kept = joinPath({library(), "plumo", "Deep-House"});
  ASSERT_TRUE(platform::createDirectories(kept));
  writeFile(joinPath({kept, "track.mp3"}), "audio");

  const ProgramRun run = runProgram(jsonAnswer("{\"message\":\"Invalid API key\"}", 401));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_GE(lineWith(run.lines, "ERR Unexpected response from Supabase status=401"), 0) << run.out;
  EXPECT_GE(lineWith(run.lines, "WRN no DB playlists for DJ; skipping prune for safety dj=plumo"), 0);
  EXPECT_GE(lineWith(run.lines, "WRN Total tracks to download: 0"), 0);
  EXPECT_EQ(lineWith(run.lines, "INF Press Enter to exit..."), static_cast<int>(run.lines.size()) - 1);
  EXPECT_EQ(readFile(joinPath({kept, "track.mp3"})), "audio");
  expectNoSecrets(run);
}

TEST_F(ProgramTest, UnreadableCatalogueIsFatal) {
  const char* bodies[] = {
      "",                                      // empty body
      "[{\"playlist_id\": \"PL1\", \"dj\": ",  // malformed
      "[{\"playlist_id\": 12345}]",            // a key of the wrong type
      "{\"rows\": []}",                        // not an array
  };
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const ProgramRun run = runProgram(jsonAnswer(body));
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_THAT(run.lines.back(), HasSubstr("FTL Could not fetch playlists from Supabase error="));
    EXPECT_GE(lineWith(run.lines, "ERR Error parsing Supabase JSON"), 0) << run.out;
    EXPECT_EQ(lineWith(run.lines, "Expected playlists"), -1);
    EXPECT_EQ(lineWith(run.lines, "Press Enter"), -1);
    expectNoSecrets(run);
  }
}

TEST_F(ProgramTest, UnreachableCatalogueIsFatal) {
  const ProgramRun run = runProgram(std::nullopt);
  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  ASSERT_FALSE(run.lines.empty());
  EXPECT_GE(lineWith(run.lines, "ERR Error making GET request to Supabase error="), 0) << run.out;
  EXPECT_THAT(run.lines.back(), HasSubstr("FTL Could not fetch playlists from Supabase error="));
  expectNoSecrets(run);
}

TEST_F(ProgramTest, NoTokenIsFatalBeforeTheCatalogueIsRead) {
  struct Case {
    CannedResponse answer;
    const char* fatal;
  };
  const Case cases[] = {
      {{401, "", {}, "{\"error\":\"invalid_client\"}"},
       "FTL Failed to obtain Spotify access token; check SPOTIFY/SPOTIPY env variables "
       "error=\"failed to get access token: 401 Unauthorized\""},
      {tokenAnswer(""),
       "FTL Failed to obtain Spotify access token; check SPOTIFY/SPOTIPY env variables"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fatal);
    const ProgramRun run = runProgram(jsonAnswer("[]"), c.answer);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    ASSERT_FALSE(run.lines.empty());
    EXPECT_THAT(run.lines.back(), ::testing::EndsWith(c.fatal));
    EXPECT_TRUE(catalogueRequests_.empty());
    expectNoSecrets(run);
  }
}

// Without a Web API to ask, the row keeps its catalogue name, filed by the catalogue's
// rule, and its listing fails; folders the catalogue names stay, other playlist folders of
// its DJs go, and rows of a DJ that cannot be a folder are reported and left alone.
TEST_F(ProgramTest, CatalogueRowsRunThroughTheWholeRun) {
  const std::string plumo = joinPath({library(), "plumo"});
  ASSERT_TRUE(platform::createDirectories(joinPath({plumo, "Deep-House---Vol-2"})));
  ASSERT_TRUE(platform::createDirectories(joinPath({plumo, "Left-Over"})));
  ASSERT_TRUE(platform::createDirectories(joinPath({home_.path(), "Desktop", "Outside"})));

  const ProgramRun run = runProgram(jsonAnswer(
      "[{\"playlist_id\":\"37i9dQZF1DXcBWIGoYBM5M\",\"dj\":\"plumo\","
      "\"playlist_name\":\"Deep House / Vol 2\",\"image\":null},"
      "{\"playlist_id\":\"PLbad\",\"dj\":\"..\",\"playlist_name\":\"Outside\"}]"));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_GE(lineWith(run.lines, "ERR Error initializing playlist error=\"GET http://127.0.0.1:"),
            0)
      << run.out;
  EXPECT_GE(lineWith(run.lines, "ERR Skipping playlist: DJ name is not a usable folder name "
                                "dj=.. playlist=Outside playlist_id=PLbad"), 0);
  EXPECT_GE(lineWith(run.lines, "must-exist playlist skipped"), 0);
  EXPECT_GE(lineWith(run.lines, "INF total must-exist playlists (from DB) count=1"), 0);
  EXPECT_GE(lineWith(run.lines, "WRN removed orphan playlist directory not present in DB"), 0);
  EXPECT_TRUE(exists(joinPath({plumo, "Deep-House---Vol-2"})));
  EXPECT_FALSE(exists(joinPath({plumo, "Left-Over"})));
  EXPECT_TRUE(exists(joinPath({home_.path(), "Desktop", "Outside"})));
  EXPECT_EQ(lineWith(run.lines, "INF Press Enter to exit..."), static_cast<int>(run.lines.size()) - 1);
  expectNoSecrets(run);
}

// Start-up lines, in order, up to the embedded environment: all of them must be there.
void expectInOrderBeforeTheEnvFile(const ProgramRun& run, const std::vector<std::string>& parts) {
  int at = -1;
  for (const std::string& part : parts) {
    const int found = lineWith(run.lines, part, at + 1);
    ASSERT_GT(found, at) << "missing or out of order: " << part << "\n" << run.out;
    at = found;
  }
  EXPECT_LT(at, lineWith(run.lines, "INF loaded 1 env vars from embedded .env")) << run.out;
}

TEST_F(ProgramTest, MissingMediaToolsAreReportedAndTheRunGoesOn) {
  TempDir empty;
  ScopedEnv path("PATH", pathWith(empty.path(), systemPath_));
  const ProgramRun run = runProgram(jsonAnswer("[]"));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  const std::string howTo = kToolFacts.windowsTools
                                ? "winget install -e --id "
                                : "sudo apt install ";
  expectInOrderBeforeTheEnvFile(
      run, {"WRN ffmpeg still NOT available in PATH.", howTo + (kToolFacts.windowsTools ? "Gyan.FFmpeg" : "ffmpeg"),
            "Then restart Tunevane.", "WRN yt-dlp still NOT available in PATH.",
            howTo + (kToolFacts.windowsTools ? "yt-dlp.yt-dlp" : "yt-dlp"), "Then restart Tunevane.",
            "INF Using yt-dlp binary yt_dlp=yt-dlp", "WRN yt-dlp --version failed error=",
            "WRN ffmpeg not available or failed ffmpeg=ffmpeg error="});
  EXPECT_EQ(lineWith(run.lines, "INF Press Enter to exit..."), static_cast<int>(run.lines.size()) - 1);
}

// A missing tool is installed with winget on Windows: a run starts it, for the sources and
// for each tool; a preview walks the same steps, starts it never, and says so each time
// right where the run would have started it.
TEST_F(ProgramTest, APreviewStartsNoWingetWhereARunDoes) {
  if (!kToolFacts.windowsTools) GTEST_SKIP() << "winget is a Windows step";
  TempDir winget;
  testing::installToolStub(winget.path(), "winget");
  ScopedEnv path("PATH", pathWith(winget.path(), systemPath_));
  const std::string calls = joinPath({winget.path(), "winget.calls"});

  const ProgramRun preview = runProgram(jsonAnswer("[]"), tokenAnswer(kToken), {"--dry-run"});
  EXPECT_EQ(preview.exitCode, 0) << preview.out << preview.err;
  EXPECT_FALSE(exists(calls)) << readFile(calls);
  int warnings = 0;
  for (int at = 0; (at = lineWith(preview.lines, "WRN Preview: winget is not run; a run would "
                                                 "install the missing tool", at)) >= 0; ++at) {
    ++warnings;
    ASSERT_GT(at, 0);
    EXPECT_THAT(preview.lines[at - 1],
                ::testing::AnyOf(HasSubstr("not found; resetting winget sources"),
                                 HasSubstr("INF Installing ")));
  }
  EXPECT_EQ(warnings, 6) << preview.out;

  const ProgramRun run = runProgram(jsonAnswer("[]"));
  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  std::string expected;
  for (const char* id : {"Gyan.FFmpeg", "yt-dlp.yt-dlp", "DenoLand.Deno"}) {
    expected += std::string("source reset --force\ninstall -e --id ") + id +
                " --accept-source-agreements --accept-package-agreements --silent\n";
  }
  EXPECT_EQ(readFile(calls), expected);
  EXPECT_EQ(lineWith(run.lines, "Preview: winget is not run"), -1) << run.out;
}

// A tool that leaves a process running which holds its output (Wine's desktop process
// behind ffmpeg.exe's first start, an updater) holds up no run: its version is logged, a
// debug line names it, and the run goes on to its end.
TEST_F(ProgramTest, AToolThatLeavesAProcessHoldingItsOutputHoldsUpNoRun) {
  struct Case {
    const char* tool;
    const char* version;
    bool namedByPath;  // the program runs yt-dlp by the path it found, ffmpeg by name
  };
  for (const Case& c : {Case{"ffmpeg", testing::kStubFfmpegVersion, false},
                        Case{"yt-dlp", testing::kStubYtDlpVersion, true}}) {
    SCOPED_TRACE(c.tool);
    TempDir signs;
    const std::string stop = joinPath({signs.path(), "stop-holding"});
    const std::string tool = joinPath(
        {tools_.path(), kToolFacts.windowsTools ? std::string(c.tool) + ".exe" : c.tool});
    writeFile(tool + ".holder", stop);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = runProgram(jsonAnswer("[]"));
    const auto took = std::chrono::steady_clock::now() - start;
    writeFile(stop, "");
    (void)platform::removeFile(tool + ".holder");

    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // The holder would hold on for a minute.
    EXPECT_LT(took, std::chrono::seconds(30));
    EXPECT_GE(lineWith(run.lines, c.version), 0) << run.out;
    const int held = lineWith(
        run.lines, "DBG the tool has ended, but a process it started still held its output: closed it");
    ASSERT_GE(held, 0) << run.out;
    EXPECT_THAT(run.lines[held], HasSubstr(c.namedByPath ? pathField("tool", tool)
                                                         : "tool=" + std::string(c.tool)));
    EXPECT_EQ(lineWith(run.lines, "INF Press Enter to exit..."), static_cast<int>(run.lines.size()) - 1);
  }
}

// While a run holds the library, a second start ends with a fatal line within seconds,
// before it asks any service or changes anything.
TEST_F(ProgramTest, AStartWhileAnotherRunHoldsTheLibraryEndsAtOnce) {
  // Under Wine the program started here does not meet the mutex this process holds; the
  // Windows lock is tested within one process (LibraryLock).
  if (kToolFacts.windowsTools) GTEST_SKIP() << "the test's lock does not reach the program under Wine";
  ASSERT_TRUE(platform::createDirectories(library()));
  auto held = platform::lockLibrary(library());
  ASSERT_TRUE(held) << held.error().message();
  const ProgramRun run = runProgram(jsonAnswer("[]"));

  EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
  EXPECT_GE(lineWith(run.lines, "FTL Another run is already syncing this playlists directory"), 0)
      << run.out;
  EXPECT_TRUE(tokenRequests_.empty());
  EXPECT_TRUE(catalogueRequests_.empty());
  EXPECT_EQ(lineWith(run.lines, "Press Enter to exit..."), -1);
}

// On Windows stand-ins; elsewhere the yt-dlp and ffmpeg installed on this machine.
TEST_F(ProgramTest, MediaToolsOnThePathAreLoggedWithTheirVersions) {
  std::optional<ScopedEnv> installed;
  if (!kToolFacts.windowsTools) installed.emplace("PATH", systemPath_);
  Result<std::string> ytDlp = platform::findProgram("yt-dlp");
  Result<std::string> ffmpeg = platform::findProgram("ffmpeg");
  if (!ytDlp || !ffmpeg) GTEST_SKIP() << "yt-dlp or ffmpeg is not installed (scripts/install-deps.sh)";
  const auto output = [](const std::string& program, const char* arg) {
    platform::ProcessSpec spec;
    spec.program = program;
    spec.args = {arg};
    spec.mergeOutput = true;
    return platform::systemProcessRunner().run(spec).out;
  };
  const auto trim = [](std::string text) {
    text.erase(0, text.find_first_not_of(" \t\r\n"));
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    return text;
  };
  const std::string ytDlpVersion = trim(output(*ytDlp, "--version"));
  const std::string ffmpegOut = output(*ffmpeg, "-version");
  const std::string ffmpegLine = trim(ffmpegOut.substr(0, ffmpegOut.find('\n')));
  ASSERT_FALSE(ytDlpVersion.empty());
  ASSERT_FALSE(ffmpegLine.empty());

  const ProgramRun run = runProgram(jsonAnswer("[]"));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  expectInOrderBeforeTheEnvFile(
      run, {"INF ffmpeg available dir=" + parentPath(*ffmpeg),
            "INF ✓ selected yt-dlp from PATH: " + *ytDlp,
            "INF Using yt-dlp binary yt_dlp=" + *ytDlp,
            "INF yt-dlp version yt_dlp_version=" + ytDlpVersion,
            "INF ffmpeg available ffmpeg=ffmpeg ffmpeg_version=\"" + ffmpegLine + "\""});
  // The one warning before the run's own: a yt-dlp months old (as a distribution's often
  // is) is named right after the version report.
  const int ffmpegAt = lineWith(run.lines, "INF ffmpeg available ffmpeg=ffmpeg");
  // Without deno the set-up says so once, before the version report.
  const int denoWarning = lineWith(run.lines, "WRN deno still NOT available in PATH");
  if (!platform::findProgram("deno")) {
    EXPECT_GE(denoWarning, 0) << run.out;
    EXPECT_LT(denoWarning, ffmpegAt) << run.out;
  }
  int firstOther = lineWith(run.lines, "WRN", denoWarning >= 0 ? denoWarning + 1 : 0);
  const std::optional<int> age = tools::ytDlpAgeDays(ytDlpVersion, platform::localNow());
  if (age && *age > tools::kStaleYtDlpDays) {
    EXPECT_EQ(firstOther, ffmpegAt + 1) << run.out;
    EXPECT_THAT(run.lines[ffmpegAt + 1],
                HasSubstr("WRN yt-dlp is " + std::to_string(*age) + " days old;"));
    firstOther = lineWith(run.lines, "WRN", ffmpegAt + 2);
  }
  EXPECT_EQ(firstOther, lineWith(run.lines, "WRN Total tracks to download: 0"));
}

// Playlists resolve against the Web API stand-in: the service's name makes the folder,
// a track already on disk is kept, the missing one is counted, and a playlist the
// service does not know is left private.
TEST_F(ProgramTest, PlaylistsResolveIntoTheirFoldersAndMissingTracksAreCounted) {
  const std::string deepHouse = joinPath({library(), "plumo", "Deep-House---Vol-2"});
  ASSERT_TRUE(platform::createDirectories(deepHouse));
  writeFile(joinPath({deepHouse, "Have - A.wav"}), "audio");

  LoopbackServer api(
      [](const RecordedRequest& request) -> CannedResponse {
        const std::string target = request.target;
        if (request.header("Authorization") != std::string("Bearer ") + kToken) {
          return {401, "", {}, "{\"error\":\"bad token\"}"};
        }
        if (target == "/v1/playlists/37i9dQZF1DXcBWIGoYBM5M") {
          return {200, "", {}, R"({"name": "Deep House / Vol 2", "images": []})"};
        }
        if (target == "/v1/playlists/37i9dQZF1DXcBWIGoYBM5M/tracks?limit=100&offset=0") {
          return {200, "", {},
                  R"({"items": [{"track": {"name": "Have", "artists": [{"name": "A"}]}},
                                {"track": {"name": "Need", "artists": [{"name": "B"}]}}],
                      "next": null})"};
        }
        return {404, "", {}, "{\"error\":\"not found\"}"};
      },
      TUNEVANE_TEST_API_PORT);

  const ProgramRun run = runProgram(jsonAnswer(
      "[{\"playlist_id\":\"37i9dQZF1DXcBWIGoYBM5M\",\"dj\":\"plumo\","
      "\"playlist_name\":\"Deep House / Vol 2\"},"
      "{\"playlist_id\":\"0000000000000000000000\",\"dj\":\"dj-two\","
      "\"playlist_name\":\"Hidden\"}]"));

  EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_GE(lineWith(run.lines, "INF tracks gotten ... playlist=Deep-House---Vol-2 tracks=2"), 0)
      << run.out;
  EXPECT_GE(lineWith(run.lines, "DBG track '" + joinPath({deepHouse, "Need - B.wav"}) +
                                    "' does not exist"), 0)
      << run.out;
  EXPECT_EQ(lineWith(run.lines, "Have - A.wav' does not exist"), -1);
  EXPECT_GE(lineWith(run.lines, "WRN playlist [dj-two @ 0000000000000000000000] not found"), 0);
  EXPECT_GE(lineWith(run.lines, "WRN Total tracks to download: 1"), 0) << run.out;
  EXPECT_EQ(lineWith(run.lines, "Error initializing playlist"), -1) << run.out;
  EXPECT_EQ(readFile(joinPath({deepHouse, "Have - A.wav"})), "audio");
  EXPECT_FALSE(exists(joinPath({library(), "dj-two"})));
  EXPECT_EQ(lineWith(run.lines, "INF Press Enter to exit..."), static_cast<int>(run.lines.size()) - 1);
  EXPECT_EQ(api.requests().size(), 3u);
  expectNoSecrets(run);
}

}  // namespace
}  // namespace tunevane
