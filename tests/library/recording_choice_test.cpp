#include "library/recording_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tunevane {
namespace {

// A search result as a flat listing gives it; a negative length: none given.
tools::YTSearchEntry result(std::string title, double seconds, std::string channel = "",
                            std::optional<long long> views = std::nullopt) {
  tools::YTSearchEntry entry;
  entry.Url = "https://v.example/" + title;
  entry.Title = std::move(title);
  if (seconds >= 0) entry.Duration = seconds;
  entry.Channel = std::move(channel);
  entry.ViewCount = views;
  return entry;
}

WantedRecording wanted(std::string title, std::string artist, int seconds,
                       bool explicitContent = false) {
  WantedRecording out;
  out.name = title + " - " + artist;
  out.title = std::move(title);
  out.artists = {std::move(artist)};
  out.durationMs = seconds * 1000;
  out.explicitContent = explicitContent;
  return out;
}

const WantedRecording kCity = wanted("Midnight City", "M83", 243);  // 4:03

struct ChoiceCase {
  const char* name;
  WantedRecording wanted;
  std::vector<tools::YTSearchEntry> results;
  std::optional<std::size_t> chosen;
  std::string failure;  // the whole reason, when nothing is chosen
};

void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

class RecordingChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RecordingChoiceTable, TakesTheTracksRecordingOrSaysWhyNone) {
  const ChoiceCase& c = GetParam();
  const RecordingChoice choice = chooseRecording(c.wanted, c.results);
  ASSERT_EQ(choice.verdicts.size(), c.results.size());
  std::string verdicts;
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    verdicts += "\n  " + c.results[i].Title + ": " + choice.verdicts[i];
  }
  EXPECT_EQ(choice.chosen, c.chosen) << verdicts;
  EXPECT_EQ(choice.failure, c.failure) << verdicts;
  if (choice.chosen) {
    EXPECT_THAT(choice.verdicts[*choice.chosen], ::testing::StartsWith("taken"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordingChoiceTable,
    ::testing::Values(
        ChoiceCase{"DecoysFirstTheRecordingFourth", kCity,
                   {result("M83 'Midnight City' Official video", 288, "M83VEVO", 300'000'000),
                    result("Midnight City 1 Hour Loop", 3600),
                    result("M83 - Midnight City (Live at Coachella)", 268, "Coachella"),
                    result("M83 - Midnight City (Official Audio)", 244, "M83")},
                   3, ""},
        ChoiceCase{"TheRecordingFirstIsTakenAsBefore", kCity,
                   {result("M83 - Midnight City (Official Audio)", 243, "M83"),
                    result("Midnight City (Lyrics)", 244, "Lyric Land"),
                    result("M83 'Midnight City' Official video", 288, "M83VEVO")},
                   0, ""},
        ChoiceCase{"ALyricsVideoTwoSecondsOffIsClose", kCity,
                   {result("Midnight City - M83 (Lyrics)", 245, "Lyric Land"),
                    result("M83 - Midnight City", 243, "M83")},
                   0, ""},
        ChoiceCase{"ATakeTwentyFiveSecondsLongerIsNotClose", kCity,
                   {result("M83 - Midnight City (Coachella 2012)", 268, "M83"),
                    result("M83 - Midnight City", 243, "M83")},
                   1, ""},
        ChoiceCase{"AVideoWithAFortyFiveSecondIntroIsNotClose", kCity,
                   {result("M83 - Midnight City (Official Video)", 288, "M83VEVO"),
                    result("M83 - Midnight City (Audio)", 242, "M83")},
                   1, ""},
        ChoiceCase{"AnEditTwoMinutesShorterIsNotClose", kCity,
                   {result("M83 - Midnight City", 123, "M83"),
                    result("M83 - Midnight City", 243, "M83 - Topic")},
                   1, ""},
        ChoiceCase{"VersionWordsPassOverOtherVersionsAtTheRightLength", kCity,
                   {result("Midnight City (Karaoke Version)", 243),
                    result("M83 - Midnight City [slowed + reverb]", 243),
                    result("Nightcore - Midnight City", 243),
                    result("Midnight City (En Vivo)", 243), result("Midnight City - Acústico", 243),
                    result("M83 - Midnight City (Piano Tutorial)", 243),
                    result("M83 - Midnight City", 243, "M83")},
                   6, ""},
        ChoiceCase{"AVersionTheTrackNameAsksForCountsForTheResult",
                   wanted("Glow (Live)", "Aurora", 310),
                   {result("Aurora - Glow", 220, "Aurora"),
                    result("Aurora - Glow (Live at Oslo Spektrum)", 311, "Aurora")},
                   1, ""},
        ChoiceCase{"TheRemixTheNameAsksForIsPreferredToTheOriginalOfTheSameLength",
                   wanted("Rise - Kaytra Remix", "Sol", 210),
                   {result("Sol - Rise", 211, "Sol"),
                    result("Sol - Rise (Kaytra Remix)", 210, "Kaytra")},
                   1, ""},
        ChoiceCase{"TitleAndArtistWeighedWhereOrderWouldTakeAnotherSong", kCity,
                   {result("Other Band - Different Song", 242, "Other Band"),
                    result("M83 - Midnight City", 243, "M83VEVO")},
                   1, ""},
        ChoiceCase{"ViewCountsNeverOutweighTheLength", kCity,
                   {result("M83 - Midnight City (Official Video)", 290, "M83VEVO", 900'000'000),
                    result("M83 - Midnight City", 243, "M83", 12'000),
                    result("M83 - Midnight City (Audio)", 243, "M83", 50'000'000)},
                   1, ""},
        ChoiceCase{"NothingWithinTheToleranceFailsNamingTheClosest", kCity,
                   {result("M83 - Midnight City (Official Video)", 250 + 40, "M83VEVO"),
                    result("Midnight City 10 Hours", 36000),
                    result("M83 - Midnight City (Radio Edit)", 183)},
                   std::nullopt,
                   "no recording within 10 s of 4:03 among the first 3 results (closest: "
                   "'M83 - Midnight City (Official Video)', 4:50)"},
        ChoiceCase{"OnlyOtherVersionsAtTheLengthFailsNamingTheFirst", kCity,
                   {result("Midnight City (Live)", 245), result("Midnight City (Cover)", 241)},
                   std::nullopt,
                   "only other versions among the first 2 results (first: 'Midnight City "
                   "(Live)', live)"},
        ChoiceCase{"WithoutTheTracksLengthTheTitleAloneDecides",
                   wanted("Midnight City", "M83", 0),
                   {result("Midnight City (Live)", 268), result("M83 - Midnight City", 4000)},
                   1, ""},
        ChoiceCase{"AResultWithoutALengthIsJudgedByItsTitle", kCity,
                   {result("M83 - Midnight City (Live)", -1), result("M83 - Midnight City", -1)},
                   1, ""},
        ChoiceCase{"AResultOfTheRightLengthOutranksOneWithoutALength", kCity,
                   {result("M83 - Midnight City", -1), result("M83 - Midnight City", 243)},
                   1, ""},
        ChoiceCase{"WithoutAnyLengthOnlyOtherVersionsFail", wanted("Midnight City", "M83", 0),
                   {result("Midnight City (Karaoke)", -1)},
                   std::nullopt,
                   "only other versions in the only result (first: 'Midnight City (Karaoke)', "
                   "karaoke)"},
        ChoiceCase{"AnExplicitTracksCleanEditIsAnotherVersion",
                   wanted("Bad Words", "Rapper", 200, true),
                   {result("Rapper - Bad Words (Clean)", 200), result("Rapper - Bad Words", 201)},
                   1, ""},
        ChoiceCase{"ACleanTrackMayComeFromAnUploadMarkedClean", wanted("Bad Words", "Rapper", 200),
                   {result("Rapper - Bad Words (Clean)", 200), result("Rapper - Bad Words", 201)},
                   0, ""}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

TEST(RecordingChoice, SaysWhyEachResultWasPassedOver) {
  const RecordingChoice choice =
      chooseRecording(kCity, std::vector{result("M83 - Midnight City (Official Video)", 288),
                                         result("Midnight City (Live)", 243),
                                         result("M83 - Midnight City", 243, "M83"),
                                         result("M83 - Midnight City (Audio)", 243, "M83")});
  EXPECT_THAT(choice.verdicts,
              ::testing::ElementsAre(
                  "passed over: 45 s longer than 4:03", "passed over: another version (live)",
                  "taken: length close, title matches, artist matches",
                  "passed over: acceptable, but an earlier result was taken"));
}

TEST(ClockText, MinutesAndSecondsThenHours) {
  EXPECT_EQ(clockText(0), "0:00");
  EXPECT_EQ(clockText(205), "3:25");
  EXPECT_EQ(clockText(3723), "1:02:03");
}

}  // namespace
}  // namespace tunevane
