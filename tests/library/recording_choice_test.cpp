/*
 * Checks how one search result is chosen as a track's recording, and how a number of seconds is
 * written as clock time. Two small builders make the wanted track and the search results. A table
 * of cases feeds them to chooseRecording through one parameterised test, which compares the chosen
 * index, the failure text and, where a row gives them, the verdicts on the results. A separate
 * test pins the exact wording of four verdicts from a single call. The tests share only a constant
 * track that nothing changes, so they can run in any order.
 */
#include "library/recording_choice.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace tunevane {
namespace {

// A search result as a flat listing gives it; a negative length: none given.
tools::YTSearchEntry result(std::string title, double seconds, std::string channel = "",
                            std::optional<long long> views = std::nullopt) {
  tools::YTSearchEntry entry;
  // The address is built from the title, so this must come before the title is moved away on the
  // next line. Two results with the same title also get the same address, so a row has to tell
  // them apart by index.
  entry.Url = "https://v.example/" + title;
  entry.Title = std::move(title);
  // Duration stays unset for a negative length, which is how a row says that the listing gave
  // none. Zero is not negative, so it would be stored as a real length of 0 s.
  if (seconds >= 0) entry.Duration = seconds;
  entry.Channel = std::move(channel);
  entry.ViewCount = views;
  return entry;
}

// Builds the wanted track with a single artist. The length is in seconds and may have a fraction.
// Rows pass 0 for a track whose length is not known: no result is then refused for its length, so
// a 4000 s upload can be taken on its title.
WantedRecording wanted(std::string title, std::string artist, double seconds,
                       bool explicitContent = false) {
  WantedRecording out;
  // Joins the two texts as "Midnight City - M83". It has to run before the moves below, which
  // leave title and artist with unspecified contents.
  out.name = title + " - " + artist;
  out.title = std::move(title);
  out.artists = {std::move(artist)};
  // Rounds to the nearest millisecond instead of cutting the fraction off, because a product such
  // as 243.499 * 1000 may land just below 243499. The rows at the edge of the tolerance depend on
  // that last millisecond: against a result of 253.5 s the difference is 10.001 s, just over the
  // limit of 10 s.
  out.durationMs = static_cast<int>(std::lround(seconds * 1000));
  out.explicitContent = explicitContent;
  return out;
}

// With 243 s and a tolerance of 10 s, results of 242 and 245 s are close enough, while 268 s (25 s
// over), 288 s (45 s over) and 123 s (120 s under) are not. Rows copy this value into their own
// field. Changing the length here would shift the expected texts that quote 4:03 and the
// differences worked out from it.
const WantedRecording kCity = wanted("Midnight City", "M83", 243);  // 4:03

// One row of the table. Rows fill the fields by position, so a new field belongs at the end with a
// default value; put anywhere else, it would shift the values of the existing rows.
struct ChoiceCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  WantedRecording wanted;
  // The order matters, as it does in a real search: among results that are equally good the
  // earlier one wins, and the failure texts name the first or the closest of them.
  std::vector<tools::YTSearchEntry> results;
  // Counts from zero, so 3 means the fourth result. An empty optional means that nothing may be
  // taken.
  std::optional<std::size_t> chosen;
  // Rows that expect a choice leave this empty, and that is compared too: a successful choice must
  // not carry a failure text.
  std::string failure;  // the whole reason, when nothing is chosen
  // Left out, it is empty and the verdicts are not compared with exact texts. When given, it needs
  // one entry for each result, in the same order.
  std::vector<std::string> verdicts = {};  // every result's verdict, when given
};

// GoogleTest finds this function through the namespace of its argument, so it must stay beside
// ChoiceCase. Without it, a failing row would be printed as the raw bytes of the struct.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.name; }

// Holds no state of its own. It ties the parameter type to the test body below and to the table,
// and both refer to it by this name.
class RecordingChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(RecordingChoiceTable, TakesTheTracksRecordingOrSaysWhyNone) {
  const ChoiceCase& c = GetParam();
  const RecordingChoice choice = chooseRecording(c.wanted, c.results);
  // Stops the test at once on a mismatch, because the loop below reads verdicts by the index of
  // each result and would run past the end of a shorter list.
  ASSERT_EQ(choice.verdicts.size(), c.results.size());
  // Gathers each title with its verdict, so that a failed check shows how the whole list was
  // judged and not just two differing indexes.
  std::string verdicts;
  for (std::size_t i = 0; i < c.results.size(); ++i) {
    verdicts += "\n  " + c.results[i].Title + ": " + choice.verdicts[i];
  }
  // Compares optionals: an empty one equals only another empty one, so a row that expects no
  // choice fails on whatever index is returned, 0 included.
  EXPECT_EQ(choice.chosen, c.chosen) << verdicts;
  EXPECT_EQ(choice.failure, c.failure) << verdicts;
  // Guards the dereference below, since rows that expect a failure have no index to read.
  if (choice.chosen) {
    // Only the first word is checked, as the rest of the verdict depends on what matched in that
    // row. One full text is pinned in SaysWhyEachResultWasPassedOver.
    EXPECT_THAT(choice.verdicts[*choice.chosen], ::testing::StartsWith("taken"));
  }
  if (!c.verdicts.empty()) EXPECT_EQ(choice.verdicts, c.verdicts);
}

// Being first is not enough: the Kaytra remix at 210 s beats an earlier original at 211 s, because
// the track's name asks for it. Nor need the closest length win: a lyrics video at 245 s is taken
// before an exact 243 s. In the last two rows the clock times mislead: 243.5 and 254.4 s are shown
// as 4:04 and 4:14, ten seconds apart, yet the true difference of 10.9 s is refused.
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
                   0, ""},

        // Another song is never the track, however well its length fits.
        ChoiceCase{"AnotherSongOfTheArtistIsNotTakenForItsLength", kCity,
                   {result("M83 'Midnight City' Official video", 288, "M83VEVO"),
                    result("M83 - Wait (Official Video)", 250, "M83VEVO"),
                    result("M83 - Outro", 247, "M83")},
                   std::nullopt,
                   "no recording within 10 s of 4:03 among the first 3 results (closest: "
                   "'M83 'Midnight City' Official video', 4:48)",
                   {"passed over: 45 s longer than 4:03",
                    "passed over: another song (no 'Midnight City' in its title)",
                    "passed over: another song (no 'Midnight City' in its title)"}},
        ChoiceCase{"AnUnrelatedSongOfTheSameLengthIsNotTaken", kCity,
                   {result("Some Other Band - Totally Different Song", 243)},
                   std::nullopt, "no result titled 'Midnight City' in the only result"},
        ChoiceCase{"ATitleIsCarriedAsWholeWords", wanted("Go", "Blur", 200),
                   {result("Blur - Gold", 200, "Blur")},
                   std::nullopt, "no result titled 'Go' in the only result"},
        ChoiceCase{"TheTitleIsFoundWhateverItsCaseAccentsAndPunctuation",
                   wanted("Café del Mar", "Energy 52", 445),
                   {result("ENERGY 52 - CAFE DEL MAR", 445)}, 0, ""},
        ChoiceCase{"TheTitleIsFoundWithoutItsApostrophe", wanted("Don't Start Now", "Dua Lipa", 183),
                   {result("Dua Lipa \u2013 Dont Start Now (Lyrics)", 183)}, 0, ""},
        ChoiceCase{"TheTitleIsFoundWithoutItsFeaturing",
                   wanted("Without Me feat. Juice WRLD", "Halsey", 201),
                   {result("Halsey - Without Me (Audio)", 201, "Halsey")}, 0, ""},
        ChoiceCase{"TheTitleIsFoundByTheTransliterationTheServiceGives",
                   wanted("Yoru ni Kakeru (\u591C\u306B\u99C6\u3051\u308B)", "YOASOBI", 261),
                   {result("YOASOBI\u300C\u591C\u306B\u99C6\u3051\u308B\u300D Official Music Video",
                           261, "Ayase / YOASOBI")},
                   0, ""},

        // Other versions of the same length, listed before the recording and weighing as
        // much, so that only their version words keep them from being taken.
        ChoiceCase{"AnAcapellaIsAnotherVersion", wanted("Losing It", "FISHER", 247),
                   {result("FISHER - Losing It (Acapella)", 247),
                    result("FISHER - Losing It", 247, "FISHER")},
                   1, ""},
        ChoiceCase{"BassBoostedIsAnotherVersion", wanted("Turn Down", "Harlow", 190),
                   {result("Turn Down [BASS BOOSTED]", 190), result("Turn Down (Official Audio)", 190)},
                   1, ""},
        ChoiceCase{"TheFeminineFormOfAVersionWordCounts",
                   wanted("Despacito", "Luis Fonsi", 229),
                   {result("Despacito (Versi\u00F3n Ac\u00FAstica)", 229, "LuisFonsiVEVO"),
                    result("Luis Fonsi - Despacito ft. Daddy Yankee", 229)},
                   1, ""},
        ChoiceCase{"AVersionWordInFullWidthBracketsCounts",
                   wanted("\u591C\u306B\u99C6\u3051\u308B", "YOASOBI", 261),
                   {result("\u591C\u306B\u99C6\u3051\u308B / YOASOBI\u3010Cover\u3011", 261),
                    result("YOASOBI\u300C\u591C\u306B\u99C6\u3051\u308B\u300D Official Music Video",
                           261)},
                   1, ""},
        ChoiceCase{"AVersionWordInCurlyQuotesCounts", wanted("Hello", "Adele", 295),
                   {result("Adele \u2013 Hello \u201CLive\u201D", 295),
                    result("Adele - Hello (Official Music Video)", 295)},
                   1, ""},
        ChoiceCase{"AVersionWordInCapitalAccentedLettersCounts",
                   wanted("Vivir Mi Vida", "Marc Anthony", 252),
                   {result("VIVIR MI VIDA (AC\u00DASTICO)", 252, "MarcAnthonyVEVO"),
                    result("Marc Anthony - Vivir Mi Vida (Audio)", 252)},
                   1, ""},

        // Right uploads that hold a version word's letters without naming that version.
        ChoiceCase{"AKoreanWordHoldingLiveIsNoLiveTake", wanted("Drive", "Kim Ha", 200),
                   {result("Kim Ha - \uB4DC\uB77C\uC774\uBE0C (Drive)", 200)}, 0, ""},
        ChoiceCase{"AKoreanLiveAsAWordIsStillALiveTake", wanted("Drive", "Kim Ha", 200),
                   {result("Kim Ha - \uB4DC\uB77C\uC774\uBE0C (Drive) [\uB77C\uC774\uBE0C]", 200),
                    result("Kim Ha - \uB4DC\uB77C\uC774\uBE0C (Drive)", 200)},
                   1, ""},
        ChoiceCase{"AJapaneseWordHoldingLiveIsNoLiveTake",
                   wanted("\u30E9\u30A4\u30D6\u30E9\u30EA", "Libra", 215),
                   {result("Libra - \u30E9\u30A4\u30D6\u30E9\u30EA", 215)}, 0, ""},
        // Nor does the track's own name ask for a live take by holding those letters.
        ChoiceCase{"AJapaneseLiveBeforeAnotherScriptIsStillALiveTake",
                   wanted("\u30E9\u30A4\u30D6\u30E9\u30EA", "Libra", 215),
                   {result("Libra - \u30E9\u30A4\u30D6\u30E9\u30EA \u30E9\u30A4\u30D6\u6620\u50CF",
                           215),
                    result("Libra - \u30E9\u30A4\u30D6\u30E9\u30EA", 215)},
                   1, ""},
        ChoiceCase{"ALiveActionFilmIsNoLiveTake",
                   wanted("A Whole New World (End Title)", "ZAYN", 223),
                   {result("ZAYN - A Whole New World (From \"Aladdin\" live-action)", 223, "ZAYN")},
                   0, ""},
        ChoiceCase{"AnExtendedMixAtTheTracksLengthIsTheRecording", wanted("Cola", "CamelPhat", 363),
                   {result("CamelPhat & Elderbrook - Cola (Extended Mix)", 363)}, 0, ""},
        ChoiceCase{"AnExtendedMixOfAnotherLengthIsAnotherVersion", wanted("Cola", "CamelPhat", 363),
                   {result("CamelPhat & Elderbrook - Cola (Extended Mix)", 368),
                    result("CamelPhat & Elderbrook - Cola", 363)},
                   1, ""},

        // Lengths are compared as given, rounded only where logged.
        ChoiceCase{"ALengthJustOverTheToleranceIsLoggedRoundedDown", wanted("Midnight City", "M83", 243.499),
                   {result("M83 - Midnight City", 253.5)},
                   std::nullopt,
                   "no recording within 10 s of 4:03 in the only result (closest: "
                   "'M83 - Midnight City', 4:14)",
                   {"passed over: 10 s longer than 4:03"}},
        ChoiceCase{"ALengthThatRoundsIntoTheToleranceIsStillRefused",
                   wanted("Midnight City", "M83", 243.5), {result("M83 - Midnight City", 254.4)},
                   std::nullopt,
                   "no recording within 10 s of 4:04 in the only result (closest: "
                   "'M83 - Midnight City', 4:14)"}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// Each result here meets a different outcome. The first is 288 - 243 = 45 s too long. The second
// has the exact length but is a live take. The third is taken, and the fourth would have done as
// well but comes later.
TEST(RecordingChoice, SaysWhyEachResultWasPassedOver) {
  const RecordingChoice choice =
      chooseRecording(kCity, std::vector{result("M83 - Midnight City (Official Video)", 288),
                                         result("Midnight City (Live)", 243),
                                         result("M83 - Midnight City", 243, "M83"),
                                         result("M83 - Midnight City (Audio)", 243, "M83")});
  // ElementsAre checks the number and the order too, so each verdict must stand at the index of
  // the result it judges.
  EXPECT_THAT(choice.verdicts,
              ::testing::ElementsAre(
                  "passed over: 45 s longer than 4:03", "passed over: another version (live)",
                  "taken: length close, title matches, artist matches",
                  "passed over: acceptable, but an earlier result was taken"));
}

// The form is the one used in the failure texts above, where 243 s reads 4:03. Hours appear only
// once there are some.
TEST(ClockText, MinutesAndSecondsThenHours) {
  // The minutes are written even when they are zero, and the seconds always take two digits.
  EXPECT_EQ(clockText(0), "0:00");
  // 205 = 3 * 60 + 25. The minutes get no leading zero while they come first.
  EXPECT_EQ(clockText(205), "3:25");
  // 3723 = 3600 + 2 * 60 + 3. After an hour the minutes are padded to two digits as well, so 2
  // becomes 02.
  EXPECT_EQ(clockText(3723), "1:02:03");
}

}  // namespace
}  // namespace tunevane
