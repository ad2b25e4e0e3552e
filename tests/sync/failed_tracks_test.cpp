#include "sync/failed_tracks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "tools/log_lines.h"

namespace tunevane {
namespace {

using ::testing::ElementsAreArray;
using testing::CapturedLog;


TEST(TrackFailure, ComesFromTheKindTheErrorCarriesAnywhereInItsChain) {
  const struct {
    Error error;
    const char* text;
  } cases[] = {
      {Error("no results found for song: x", TrackFailure::noSearchResult), "no search result"},
      {Error::wrap("failed to parse JSON: ", Error("bad"), TrackFailure::searchFailed),
       "search could not run"},
      {Error("failed to download after all attempts", TrackFailure::bothTriesFailed), "both tries failed"},
      {Error("outer", Error("cannot replace", TrackFailure::notMoved)), "cannot move into place"},
      {Error("something else"), "download failed"},
      {Error("no recording within 10 s of 3:25 in the only result (closest: 'X', 4:10)",
             TrackFailure::noAcceptableResult),
       "no acceptable search result"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trackFailureText(trackFailureOf(c.error)), c.text) << c.error.message();
  }
}

// Why no result was taken says more than its kind: the line gives the error's own words.
TEST(TrackFailure, ANoAcceptableResultKeepsItsOwnWords) {
  const std::string why = "no recording within 10 s of 3:25 in the only result (closest: 'X', 4:10)";
  EXPECT_EQ(trackFailureReason(Error(why, TrackFailure::noAcceptableResult)), why);
  EXPECT_EQ(trackFailureReason(Error("no results found for song: x", TrackFailure::noSearchResult)), "");
  CapturedLog log;
  logFailedTracks({{"alex", "Warm", "Song - Band", TrackFailure::noAcceptableResult, why}}, "");
  EXPECT_THAT(testing::untimedLines(log),
              ElementsAreArray({std::string("WRN Failed tracks: 1"),
                                "WRN failed track dj=alex playlist=Warm reason=\"" + why +
                                    "\" track=\"Song - Band\""}));
}

FailedTrack failedTrack(int n, TrackFailure failure = TrackFailure::bothTriesFailed) {
  return {"alex", "Warm", "Track " + std::to_string(n), failure};
}

TEST(LogFailedTracks, NamesEachFailedTrackThenTheHint) {
  const std::string hint = "yt-dlp is 400 days old; update it";
  struct Case {
    const char* what;
    std::vector<FailedTrack> failed;
    std::vector<std::string> lines;
  };
  std::vector<FailedTrack> many;
  for (int i = 1; i <= 53; ++i) many.push_back(failedTrack(i));
  std::vector<std::string> manyLines = {"WRN Failed tracks: 53"};
  for (int i = 1; i <= 50; ++i) {
    manyLines.push_back("WRN failed track dj=alex playlist=Warm reason=\"both tries failed\" track=\"Track " +
                        std::to_string(i) + "\"");
  }
  manyLines.push_back("WRN and 3 more failed tracks");
  manyLines.push_back("WRN " + hint);
  std::vector<FailedTrack> fifty(many.begin(), many.begin() + 50);
  std::vector<std::string> fiftyLines(manyLines.begin(), manyLines.begin() + 51);
  fiftyLines[0] = "WRN Failed tracks: 50";
  fiftyLines.push_back("WRN " + hint);

  const std::vector<Case> cases = {
      {"no failure", {}, {}},
      {"two failures, one a download",
       {{"alex", "Warm", "One - A", TrackFailure::noSearchResult},
        {"plumo", "Sun Set", "Dusk", TrackFailure::uncheckable}},
       {"WRN Failed tracks: 2",
        "WRN failed track dj=alex playlist=Warm reason=\"no search result\" track=\"One - A\"",
        "WRN failed track dj=plumo playlist=\"Sun Set\" reason=\"cannot check the file\" track=Dusk",
        "WRN " + hint}},
      {"only files that cannot be checked: no download failed, no hint",
       {failedTrack(1, TrackFailure::uncheckable)},
       {"WRN Failed tracks: 1",
        "WRN failed track dj=alex playlist=Warm reason=\"cannot check the file\" track=\"Track 1\""}},
      {"exactly fifty", fifty, fiftyLines},
      {"more than fifty", many, manyLines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CapturedLog log;
    logFailedTracks(c.failed, hint);
    EXPECT_THAT(testing::untimedLines(log), ElementsAreArray(c.lines));
  }
  // Without a hint (a recent yt-dlp) the names stand alone.
  CapturedLog log;
  logFailedTracks({failedTrack(1)}, "");
  EXPECT_EQ(testing::untimedLines(log).size(), 2u);
}

// yt-dlp's cause stands beside each track with its error line; what to do follows once
// for each cause that has something to do, however many tracks share it.
TEST(LogFailedTracks, GivesEachTrackItsCauseAndEachCauseItsHintOnce) {
  const auto failed = [](int n, tools::YtDlpCause cause, const char* error) {
    FailedTrack entry = failedTrack(n);
    entry.cause = cause;
    entry.error = error;
    return entry;
  };
  CapturedLog log;
  logFailedTracks({failed(1, tools::YtDlpCause::network, "ERROR: timed out"),
                   failed(2, tools::YtDlpCause::unavailable, "ERROR: [youtube] b: Video unavailable"),
                   failed(3, tools::YtDlpCause::network, "ERROR: Connection refused"),
                   failed(4, tools::YtDlpCause::noJsRuntime, "ERROR: Requested format is not available")},
                  "");
  EXPECT_THAT(
      testing::untimedLines(log),
      ElementsAreArray(std::vector<std::string>{
          "WRN Failed tracks: 4",
          "WRN failed track error=\"ERROR: timed out\" cause=\"network error\" dj=alex playlist=Warm "
          "reason=\"both tries failed\" track=\"Track 1\"",
          "WRN failed track error=\"ERROR: [youtube] b: Video unavailable\" cause=\"video "
          "unavailable or private\" dj=alex playlist=Warm reason=\"both tries failed\" track=\"Track 2\"",
          "WRN failed track error=\"ERROR: Connection refused\" cause=\"network error\" dj=alex "
          "playlist=Warm reason=\"both tries failed\" track=\"Track 3\"",
          "WRN failed track error=\"ERROR: Requested format is not available\" cause=\"no "
          "JavaScript runtime for yt-dlp\" dj=alex playlist=Warm reason=\"both tries failed\" "
          "track=\"Track 4\"",
          "WRN what to do: install deno, the JavaScript runtime yt-dlp needs for YouTube (on "
          "Windows: winget install -e --id DenoLand.Deno), then run Tunevane again "
          "cause=\"no JavaScript runtime for yt-dlp\"",
          "WRN what to do: check the internet connection (and a proxy, if one is set), then run "
          "Tunevane again cause=\"network error\"",
      }));
}

}  // namespace
}  // namespace tunevane
