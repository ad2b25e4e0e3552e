#include "core/words.h"

#include <algorithm>
#include <iterator>

#include "core/utf8.h"

namespace tunevane {

namespace {

// What a folded character is to a word.
enum class CharKind : std::uint8_t {
  gap,         // parts words: white space, punctuation, symbols, controls
  ignored,     // left out: accents, format characters, variation selectors
  apostrophe,  // left out between two letters of a word, else a gap
  mark,        // belongs to the letter before it (a vowel sign, a voicing mark)
  latin,
  greek,
  cyrillic,
  hiragana,
  katakana,
  han,
  hangul,
  other,
};

struct FoldRun {
  char32_t first;
  char32_t last;
  std::int32_t offset;
  std::uint32_t stride;
};

// Disjoint and ascending: each run begins after the one before it ends.
constexpr FoldRun kFoldRuns[] = {
#include "core/word_fold_table.inc"
};

struct KindRun {
  char32_t first;
  CharKind kind;
};

constexpr KindRun kKindRuns[] = {
#include "core/word_kind_table.inc"
};

char32_t foldedChar(char32_t c) {
  const auto after = std::upper_bound(std::begin(kFoldRuns), std::end(kFoldRuns), c,
                                      [](char32_t value, const FoldRun& run) { return value < run.first; });
  if (after == std::begin(kFoldRuns)) return c;
  const FoldRun& run = *std::prev(after);
  if (c > run.last || (c - run.first) % run.stride != 0) return c;
  return static_cast<char32_t>(static_cast<std::int32_t>(c) + run.offset);
}

CharKind kindOf(char32_t c) {
  const auto after = std::upper_bound(std::begin(kKindRuns), std::end(kKindRuns), c,
                                      [](char32_t value, const KindRun& run) { return value < run.first; });
  return after == std::begin(kKindRuns) ? CharKind::gap : std::prev(after)->kind;
}

Script scriptOf(CharKind kind) {
  switch (kind) {
    case CharKind::greek: return Script::greek;
    case CharKind::cyrillic: return Script::cyrillic;
    case CharKind::hiragana: return Script::hiragana;
    case CharKind::katakana: return Script::katakana;
    case CharKind::han: return Script::han;
    case CharKind::hangul: return Script::hangul;
    case CharKind::other: return Script::other;
    default: return Script::latin;
  }
}

// Letters a reader may write as two: "Straße" is found as "Strasse".
void appendLetter(std::string& out, char32_t c) {
  switch (c) {
    case U'\u00DF': out += "ss"; return;
    case U'\u00E6': out += "ae"; return;
    case U'\u0153': out += "oe"; return;
    default: appendUtf8(out, c);
  }
}

// Kanji and kana run on without spaces, and a change between them parts words; katakana
// words are loanwords written whole ("ライブラリ" is not "ライブ" and more).
bool unspaced(Script script) { return script == Script::han || script == Script::hiragana; }

}  // namespace

std::vector<Word> wordsOf(std::string_view text) {
  std::vector<Word> words;
  Word word;
  bool open = false;        // `word` has letters
  bool apostrophe = false;  // an apostrophe follows them
  const auto close = [&] {
    if (open) words.push_back(std::move(word));
    word = Word{};
    open = false;
    apostrophe = false;
  };
  while (!text.empty()) {
    const Utf8CodePoint decoded = decodeUtf8(text);
    if (decoded.length == 0) {
      close();
      text.remove_prefix(1);
      continue;
    }
    text.remove_prefix(decoded.length);
    const char32_t c = foldedChar(decoded.c);
    const CharKind kind = kindOf(c);
    switch (kind) {
      case CharKind::gap: close(); break;
      case CharKind::ignored: break;
      case CharKind::apostrophe:
        if (open) apostrophe = true;
        break;
      case CharKind::mark:
        if (open && !apostrophe) appendUtf8(word.text, c);
        break;
      default: {
        const Script script = scriptOf(kind);
        if (open && word.script != script) close();
        if (!open) word.script = script;
        open = true;
        apostrophe = false;
        appendLetter(word.text, c);
      }
    }
  }
  close();
  return words;
}

std::string joinedWords(std::span<const Word> words) {
  std::string out;
  for (const Word& word : words) out += word.text;
  return out;
}

bool holdsPhrase(std::span<const Word> text, std::span<const Word> phrase, PhraseEnds ends) {
  const std::size_t n = phrase.size();
  if (n == 0 || text.size() < n) return false;
  const auto meets = [&](const Word& has, const Word& wanted, std::size_t j) {
    if (has == wanted) return true;
    if (ends != PhraseEnds::openInUnspacedScripts || !unspaced(wanted.script) ||
        has.script != wanted.script) {
      return false;
    }
    if (n == 1) return has.text.find(wanted.text) != std::string::npos;
    if (j == 0) return has.text.ends_with(wanted.text);
    if (j == n - 1) return has.text.starts_with(wanted.text);
    return false;
  };
  for (std::size_t i = 0; i + n <= text.size(); ++i) {
    std::size_t j = 0;
    while (j < n && meets(text[i + j], phrase[j], j)) ++j;
    if (j == n) return true;
  }
  return false;
}

}  // namespace tunevane
