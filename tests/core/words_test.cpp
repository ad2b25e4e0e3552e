#include "core/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tunevane {
namespace {

// The words' texts, each followed by its script's first letter ("ライブ/k").
std::string shown(const std::vector<Word>& words) {
  static constexpr char kScripts[] = {'l', 'g', 'c', 'h', 'k', 'n', 'a', 'o'};
  std::string out;
  for (const Word& word : words) {
    out += (out.empty() ? "" : " ") + word.text + "/" + kScripts[int(word.script)];
  }
  return out;
}

TEST(Words, SplitAtUnicodePunctuationSpacesAndChangesOfScript) {
  struct Case {
    const char* in;
    const char* words;
  };
  const Case cases[] = {
      {"M83 'Midnight City' Official video", "m83/l midnight/l city/l official/l video/l"},
      // Full-width brackets, curly quotes, dashes and emoji part words.
      {"夜に駆ける / YOASOBI【Cover】", "夜/n に/h 駆/n ける/h yoasobi/l cover/l"},
      {"Adele \u2013 Hello \u201CLive\u201D", "adele/l hello/l live/l"},
      {"Song\U0001F525Now\u00A0\u3000x", "song/l now/l x/l"},
      // A script holds together within a run; a change of script parts it.
      {"\uB4DC\uB77C\uC774\uBE0C", "\uB4DC\uB77C\uC774\uBE0C/a"},  // 드라이브
      {"ライブラリ", "ライブラリ/k"},
      {"ライブ映像", "ライブ/k 映像/n"},
      {"ライブ2023", "ライブ/k 2023/l"},
      {"カバーしてみた", "カバー/k してみた/h"},
      {"\u0928\u092E\u0938\u094D\u0924\u0947 x", "\u0928\u092E\u0938\u094D\u0924\u0947/o x/l"},
      // Apostrophes inside a word drop out; elsewhere they part words.
      {"Don\u2019t Stop Me Now", "dont/l stop/l me/l now/l"},
      {"rock 'n' roll", "rock/l n/l roll/l"},
      // A byte that is not UTF-8 is a gap.
      {"a\xFF" "b", "a/l b/l"},
      {"", ""},
      {" -- \u2605 ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(wordsOf(c.in)), c.words) << c.in;
}

TEST(Words, FoldCaseAccentsAndWidthBeyondAscii) {
  struct Case {
    const char* in;
    const char* joined;
  };
  const Case cases[] = {
      {"VIVIR MI VIDA (ACÚSTICO)", "vivirmividaacustico"},
      {"Versión Acústica", "versionacustica"},
      {"Café", "cafe"},
      {"Cafe\u0301", "cafe"},                          // a combining accent
      {"ÀÉÎÕÜÇÑ ŁØĐ İı", "aeioucnlodii"},              // Latin-1 Supplement, Latin Extended-A
      {"Straße ÆON Œuvre", "strasseaeonoeuvre"},
      {"ΆΓΆΠΗ σας ΣΑΣ", "αγαπησασσασ"},                // Greek, final sigma
      {"ПРИВЕТ Ёлка Й", "приветелкаи"},                // Cyrillic
      {"ＬＩＶＥ！ １２３", "live123"},                 // full-width forms
      {"\U0001D40B\U0001D422\U0001D42F\U0001D41E", "live"},  // mathematical bold
      {"ｶﾗｵｹ", "カラオケ"},                            // half-width katakana
  };
  for (const Case& c : cases) EXPECT_EQ(joinedWords(wordsOf(c.in)), c.joined) << c.in;
}

TEST(Words, PhrasesStandAsWholeWordsOrOpenInUnspacedScripts) {
  struct Case {
    const char* text;
    const char* phrase;
    bool whole;
    bool open;
  };
  const Case cases[] = {
      {"M83 - Midnight City (Official Audio)", "midnight city", true, true},
      {"M83 - Midnight Cityscape", "Midnight City", false, false},
      {"Artist - Gold", "Go", false, false},
      {"Kim Ha - \uB4DC\uB77C\uC774\uBE0C (Drive)", "\uB77C\uC774\uBE0C", false, false},
      {"Libra - ライブラリ", "ライブ", false, false},
      {"【ライブ】Libra", "ライブ", true, true},
      {"夜に駆けるを歌ってみた", "夜に駆ける", false, true},
      {"YOASOBI「夜に駆ける」Official", "夜に駆ける", true, true},
      {"曲夜に駆ける", "夜に駆ける", false, true},
      {"夜に駆け", "夜に駆ける", false, false},
      {"Midnight City", "", false, false},
  };
  for (const Case& c : cases) {
    const std::vector<Word> text = wordsOf(c.text);
    const std::vector<Word> phrase = wordsOf(c.phrase);
    EXPECT_EQ(holdsPhrase(text, phrase, PhraseEnds::whole), c.whole) << c.text << " / " << c.phrase;
    EXPECT_EQ(holdsPhrase(text, phrase, PhraseEnds::openInUnspacedScripts), c.open)
        << c.text << " / " << c.phrase;
  }
}

}  // namespace
}  // namespace tunevane
