#include "library/recording_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "core/words.h"

namespace tunevane {

namespace {

// Words that mark an upload as another version of a recording, each with the version it
// names. Matched as whole words of the title (core/words.h: case, accents and punctuation
// aside), so "드라이브" (drive) holds no "라이브" (live) and "ライブラリ" no "ライブ", while
// "ライブ映像" and "【ライブ】" do.
struct VersionWord {
  std::string_view form;
  std::string_view version;
  // A version that differs from the recording in its length only: at the track's own length
  // (within kSameLengthSeconds) the upload is the recording under another label, as a
  // service often lists the extended mix itself as the track.
  bool toldByLength = false;
};

constexpr double kSameLengthSeconds = 2;

constexpr VersionWord kVersionWords[] = {
    {"live", "live"}, {"en vivo", "live"}, {"ao vivo", "live"}, {"en directo", "live"},
    {"dal vivo", "live"}, {"in concert", "live"}, {"en concert", "live"},
    {"en concierto", "live"}, {"unplugged", "live"}, {"ライブ", "live"}, {"라이브", "live"},
    {"cover", "cover"}, {"covers", "cover"}, {"covered by", "cover"}, {"カバー", "cover"},
    {"歌ってみた", "cover"}, {"弾いてみた", "cover"}, {"커버", "cover"}, {"커버곡", "cover"},
    {"karaoke", "karaoke"}, {"sing along", "karaoke"}, {"singalong", "karaoke"},
    {"backing track", "karaoke"}, {"カラオケ", "karaoke"}, {"노래방", "karaoke"},
    {"instrumental", "instrumental"}, {"instrumentale", "instrumental"},
    {"instrumentales", "instrumental"}, {"instrumentais", "instrumental"},
    {"instrumentaux", "instrumental"}, {"inst", "instrumental"},
    {"off vocal", "instrumental"}, {"no vocals", "instrumental"},
    {"without vocals", "instrumental"},
    {"acapella", "a cappella"}, {"acappella", "a cappella"}, {"a capella", "a cappella"},
    {"a cappella", "a cappella"}, {"vocals only", "a cappella"},
    {"acoustic", "acoustic"}, {"acústico", "acoustic"}, {"acústica", "acoustic"},
    {"acústicos", "acoustic"}, {"acústicas", "acoustic"}, {"acustici", "acoustic"},
    {"acustiche", "acoustic"}, {"acoustique", "acoustic"}, {"acoustiques", "acoustic"},
    {"akustik", "acoustic"}, {"akustisch", "acoustic"}, {"akustische", "acoustic"},
    {"remix", "remix"}, {"remixes", "remix"}, {"remixed", "remix"}, {"rmx", "remix"},
    {"bootleg", "remix"}, {"remezcla", "remix"}, {"remezclas", "remix"},
    {"bass boosted", "bass boosted"}, {"bassboosted", "bass boosted"},
    {"bass boost", "bass boosted"},
    {"slowed", "slowed"},
    {"sped up", "sped up"}, {"speed up", "sped up"}, {"spedup", "sped up"},
    {"daycore", "sped up"},
    {"reverb", "reverb"},
    {"nightcore", "nightcore"},
    {"8d", "8D"},
    {"loop", "loop"}, {"looped", "loop"}, {"loops", "loop"}, {"boucle", "loop"},
    {"hour", "hours"}, {"hours", "hours"}, {"hora", "hours"}, {"horas", "hours"},
    {"stunde", "hours"}, {"stunden", "hours"}, {"heure", "hours"}, {"heures", "hours"},
    {"24 7", "stream"},
    {"full album", "full album"}, {"full ep", "full album"}, {"álbum completo", "full album"},
    {"album complet", "full album"}, {"ganzes album", "full album"},
    {"reaction", "reaction"}, {"reactions", "reaction"}, {"reacts", "reaction"},
    {"reacting", "reaction"}, {"reacción", "reaction"}, {"reacciones", "reaction"},
    {"réaction", "reaction"}, {"reação", "reaction"}, {"reações", "reaction"},
    {"tutorial", "tutorial"}, {"tutorials", "tutorial"}, {"tutoriales", "tutorial"},
    {"tutoriais", "tutorial"}, {"tutoriel", "tutorial"}, {"tutoriels", "tutorial"},
    {"lesson", "tutorial"}, {"lessons", "tutorial"}, {"how to play", "tutorial"},
    {"synthesia", "tutorial"},
    {"mashup", "mashup"}, {"mashups", "mashup"}, {"mash up", "mashup"},
    {"extended", "extended", true},
    {"radio edit", "radio edit", true}, {"radio version", "radio edit", true},
    {"radio mix", "radio edit", true},
};

// Another version only of an explicit track: the clean edit of a track that has words
// the radio bleeps.
constexpr VersionWord kCleanWords[] = {
    {"clean", "clean"}, {"clean version", "clean"}, {"clean edit", "clean"},
    {"censored", "clean"},
};

// Phrases that hold a version word without naming that version: a film's live-action
// remake, an upload showing the cover art.
constexpr std::string_view kNoVersionPhrases[] = {"live action", "cover art"};

struct KnownForm {
  std::vector<Word> words;
  const VersionWord* word;
};

// The forms as words, made once.
const std::vector<KnownForm>& knownForms(bool explicitContent) {
  static const auto make = [](std::span<const VersionWord> first,
                              std::span<const VersionWord> more) {
    std::vector<KnownForm> forms;
    for (std::span<const VersionWord> table : {first, more}) {
      for (const VersionWord& word : table) forms.push_back({wordsOf(word.form), &word});
    }
    return forms;
  };
  static const std::vector<KnownForm> plain = make(kVersionWords, {});
  static const std::vector<KnownForm> withClean = make(kVersionWords, kCleanWords);
  return explicitContent ? withClean : plain;
}

// `words` without the phrases that name no version.
std::vector<Word> withoutNoVersionPhrases(std::vector<Word> words) {
  static const std::vector<std::vector<Word>> phrases = [] {
    std::vector<std::vector<Word>> out;
    for (std::string_view phrase : kNoVersionPhrases) out.push_back(wordsOf(phrase));
    return out;
  }();
  for (const std::vector<Word>& phrase : phrases) {
    for (std::size_t i = 0; i + phrase.size() <= words.size();) {
      if (std::equal(phrase.begin(), phrase.end(), words.begin() + std::ptrdiff_t(i))) {
        words.erase(words.begin() + std::ptrdiff_t(i),
                    words.begin() + std::ptrdiff_t(i + phrase.size()));
      } else {
        ++i;
      }
    }
  }
  return words;
}

struct NamedVersion {
  std::string_view version;
  bool toldByLength = false;
};

// The versions a text names, each once, in the table's order.
std::vector<NamedVersion> versionsIn(std::string_view text, bool explicitContent) {
  const std::vector<Word> words = withoutNoVersionPhrases(wordsOf(text));
  std::vector<NamedVersion> versions;
  for (const KnownForm& form : knownForms(explicitContent)) {
    if (!holdsPhrase(words, form.words, PhraseEnds::whole)) continue;
    const bool known = std::ranges::any_of(
        versions, [&](const NamedVersion& v) { return v.version == form.word->version; });
    if (!known) versions.push_back({form.word->version, form.word->toldByLength});
  }
  return versions;
}

bool contains(const std::vector<NamedVersion>& list, std::string_view version) {
  return std::ranges::any_of(list, [&](const NamedVersion& v) { return v.version == version; });
}

bool isFeaturing(const Word& word) {
  return word.text == "feat" || word.text == "ft" || word.text == "featuring";
}

// The words up to a "feat.": "Song feat. X" is searched for as "Song".
std::vector<Word> beforeFeaturing(std::vector<Word> words) {
  const auto feat = std::find_if(words.begin(), words.end(), isFeaturing);
  if (feat != words.begin()) words.erase(feat, words.end());
  return words;
}

bool latinOnly(const std::vector<Word>& words) {
  return std::ranges::all_of(words, [](const Word& w) { return w.script == Script::latin; });
}

constexpr std::string_view kOpeningBrackets[] = {"(", "[", "\uFF08", "\uFF3B", "\u3010"};
constexpr std::string_view kClosingBrackets[] = {")", "]", "\uFF09", "\uFF3D", "\u3011"};

// The title without what follows its first bracket or " - ": "Song - Remastered 2011" and
// "Song (feat. X)" are searched for as "Song".
std::string_view mainTitle(std::string_view title) {
  std::size_t end = title.size();
  for (std::string_view mark : kOpeningBrackets) {
    if (std::size_t at = title.find(mark); at != std::string_view::npos && at > 0) {
      end = std::min(end, at);
    }
  }
  for (std::string_view mark : {" - ", " \u2013 "}) {
    if (std::size_t at = title.find(mark); at != std::string_view::npos && at > 0) {
      end = std::min(end, at);
    }
  }
  return title.substr(0, end);
}

// What a result's title must carry to be the track: the track's own title (its main part,
// without "feat."), or a part in brackets written in another script, the transliteration
// or translation a service gives beside it ("夜に駆ける (Yoru ni Kakeru)").
struct TrackTitle {
  std::string shown;                         // the main part, for the log
  std::vector<std::vector<Word>> phrasings;  // none: the title has no words to look for
};

TrackTitle trackTitleOf(std::string_view title) {
  TrackTitle out;
  const std::string_view main = mainTitle(title);
  out.shown = std::string(main.substr(0, main.find_last_not_of(' ') + 1));
  std::vector<Word> mainWords = beforeFeaturing(wordsOf(main));
  if (mainWords.empty()) return out;
  for (std::size_t from = main.size(); from < title.size();) {
    std::size_t open = std::string_view::npos;
    std::size_t kind = 0;
    for (std::size_t k = 0; k < std::size(kOpeningBrackets); ++k) {
      const std::size_t at = title.find(kOpeningBrackets[k], from);
      if (at < open) {
        open = at;
        kind = k;
      }
    }
    if (open == std::string_view::npos) break;
    const std::size_t inner = open + kOpeningBrackets[kind].size();
    const std::size_t close = title.find(kClosingBrackets[kind], inner);
    const std::vector<Word> part =
        wordsOf(title.substr(inner, close == std::string_view::npos ? close : close - inner));
    if (!part.empty() && !isFeaturing(part.front()) && latinOnly(part) != latinOnly(mainWords)) {
      out.phrasings.push_back(beforeFeaturing(part));
    }
    if (close == std::string_view::npos) break;
    from = close + kClosingBrackets[kind].size();
  }
  out.phrasings.insert(out.phrasings.begin(), std::move(mainWords));
  return out;
}

std::string lengthDifference(long long seconds) {
  const long long off = std::llabs(seconds);
  std::string amount = off < 60 ? std::to_string(off) + " s" : clockText(off);
  return amount + (seconds > 0 ? " longer" : " shorter");
}

std::string quoted(const std::string& title) { return "'" + title + "'"; }

}  // namespace

WantedRecording wantedRecordingOf(const Track& track) {
  WantedRecording wanted;
  wanted.name = track.Name;
  wanted.title = track.Metadata.title;
  wanted.artists = track.Metadata.artists;
  wanted.durationMs = track.DurationMs;
  wanted.explicitContent = track.Explicit;
  return wanted;
}

std::string clockText(long long seconds) {
  const auto two = [](long long value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
  };
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + ":" + two(seconds / 60 % 60) + ":" + two(seconds % 60);
  }
  return std::to_string(seconds / 60) + ":" + two(seconds % 60);
}

RecordingChoice chooseRecording(const WantedRecording& wanted,
                                std::span<const tools::YTSearchEntry> results) {
  const std::vector<NamedVersion> asked = versionsIn(wanted.name, wanted.explicitContent);
  const TrackTitle title =
      trackTitleOf(wanted.title.empty() ? std::string_view(wanted.name) : wanted.title);
  const std::string artist =
      wanted.artists.empty() ? std::string() : joinedWords(wordsOf(wanted.artists.front()));
  const bool timed = wanted.durationMs > 0;
  // Lengths are compared as given; only what is logged is rounded to the second.
  const double wantedSeconds = wanted.durationMs / 1000.0;
  const long long shownSeconds = (wanted.durationMs + 500) / 1000;
  const auto lengthKnown = [&](const tools::YTSearchEntry& result) {
    return timed && result.Duration.has_value();
  };
  const auto offBy = [&](const tools::YTSearchEntry& result) {
    return lengthKnown(result) ? *result.Duration - wantedSeconds : 0.0;
  };

  RecordingChoice choice;
  choice.verdicts.resize(results.size());
  // Per acceptable result: how much speaks for it. Unacceptable: -1.
  std::vector<int> weight(results.size(), -1);
  std::vector<std::string> weighed(results.size());
  std::vector<std::string> others(results.size());  // versions the track's name does not ask
  std::vector<bool> titled(results.size());         // carries the track's title
  for (std::size_t i = 0; i < results.size(); ++i) {
    const tools::YTSearchEntry& result = results[i];
    const std::vector<Word> words = wordsOf(result.Title);
    titled[i] = title.phrasings.empty() ||
                std::ranges::any_of(title.phrasings, [&](const std::vector<Word>& phrasing) {
                  return holdsPhrase(words, phrasing, PhraseEnds::openInUnspacedScripts);
                });
    const double off = offBy(result);
    const bool sameLength = lengthKnown(result) && std::abs(off) <= kSameLengthSeconds;
    const std::vector<NamedVersion> versions = versionsIn(result.Title, wanted.explicitContent);
    std::string& other = others[i];
    for (const NamedVersion& version : versions) {
      if (contains(asked, version.version) || (sameLength && version.toldByLength)) continue;
      other += (other.empty() ? "" : ", ") + std::string(version.version);
    }
    if (std::abs(off) > kLengthToleranceSeconds) {
      choice.verdicts[i] = "passed over: " + lengthDifference(std::llround(off)) + " than " +
                           clockText(shownSeconds);
      continue;
    }
    // Another song of the same length (the artist's next single, an unrelated upload) is
    // never the track, however well its length fits.
    if (!titled[i]) {
      choice.verdicts[i] = "passed over: another song (no " + quoted(title.shown) + " in its title)";
      continue;
    }
    if (!other.empty()) {
      choice.verdicts[i] = "passed over: another version (" + other + ")";
      continue;
    }
    bool named = true;  // the title with the versions the track's name asks for
    for (const NamedVersion& version : asked) {
      if (!contains(versions, version.version)) named = false;
    }
    const bool byArtist =
        !artist.empty() &&
        (joinedWords(words) + joinedWords(wordsOf(result.Channel))).find(artist) != std::string::npos;
    weight[i] = (lengthKnown(result) ? 4 : 0) + (named ? 2 : 0) + (byArtist ? 1 : 0);
    weighed[i] = std::string("length ") + (lengthKnown(result) ? "close" : "unknown") + ", title " +
                 (named ? "matches" : "does not match") + ", artist " +
                 (byArtist ? "matches" : "does not match");
  }

  for (std::size_t i = 0; i < results.size(); ++i) {
    if (weight[i] >= 0 && (!choice.chosen || weight[i] > weight[*choice.chosen])) choice.chosen = i;
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (weight[i] < 0) continue;
    if (choice.chosen == i) {
      choice.verdicts[i] = "taken: " + weighed[i];
    } else if (i < *choice.chosen) {
      choice.verdicts[i] = "passed over: " + weighed[i] + "; a later result matches better";
    } else {
      choice.verdicts[i] = "passed over: acceptable, but an earlier result was taken";
    }
  }
  if (choice.chosen) return choice;

  // Why none: among the results that carry the track's title, other versions at its length,
  // else none close enough in length; else no result carries the title at all.
  const std::string among = results.size() == 1
                                ? std::string("in the only result")
                                : "among the first " + std::to_string(results.size()) + " results";
  std::optional<std::size_t> closest;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!titled[i]) continue;
    if (std::abs(offBy(results[i])) <= kLengthToleranceSeconds) {
      choice.failure = "only other versions " + among + " (first: " + quoted(results[i].Title) +
                       ", " + others[i] + ")";
      return choice;
    }
    if (!closest || std::abs(offBy(results[i])) < std::abs(offBy(results[*closest]))) closest = i;
  }
  if (closest) {
    choice.failure = "no recording within " + std::to_string(kLengthToleranceSeconds) + " s of " +
                     clockText(shownSeconds) + " " + among + " (closest: " +
                     quoted(results[*closest].Title) + ", " +
                     clockText(std::llround(*results[*closest].Duration)) + ")";
  } else {
    choice.failure = "no result titled " + quoted(title.shown) + " " + among;
  }
  return choice;
}

}  // namespace tunevane
