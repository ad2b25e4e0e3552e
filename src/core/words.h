// The words of a title as a reader compares them: letter case, accents, full-width forms
// and punctuation make no difference, in any script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tunevane {

// A word's script, where it tells words apart: within a run of letters a change of script
// ends one word ("ライブ映像" is two), and Chinese and Japanese are written without spaces.
enum class Script : std::uint8_t { latin, greek, cyrillic, hiragana, katakana, han, hangul, other };

struct Word {
  std::string text;  // folded: lower case, no accents, full-width and styled letters plain
  Script script = Script::latin;

  friend bool operator==(const Word&, const Word&) = default;
};

// The words of UTF-8 `text`: runs of letters, digits and their marks of one script, apart
// at white space, punctuation, symbols, emoji and changes of script. Digits go with the
// Latin script. Folded: letter case beyond ASCII (Latin, Greek, Cyrillic, full-width forms),
// the accents of Latin, Greek and Cyrillic letters, full-width and mathematical forms as
// plain ones, "ß", "æ", "œ" as "ss", "ae", "oe"; an apostrophe within a word is dropped
// ("Don’t" is "dont"). A byte that is not UTF-8 is a gap.
std::vector<Word> wordsOf(std::string_view text);

// The words' texts joined, with nothing between them: "The Killers" and "TheKillersVEVO"
// meet as "thekillers".
std::string joinedWords(std::span<const Word> words);

// How the words at a phrase's ends must meet the text's.
enum class PhraseEnds {
  whole,  // each is a whole word of the text
  // A word of Chinese characters or hiragana (written without spaces) may be the end of a
  // longer word at the phrase's start and the start of one at its end: "夜に駆ける"
  // stands in "夜に駆けるを歌ってみた".
  openInUnspacedScripts,
};

// Whether `phrase`'s words stand one after another in `text`; an empty phrase never does.
bool holdsPhrase(std::span<const Word> text, std::span<const Word> phrase, PhraseEnds ends);

}  // namespace tunevane
