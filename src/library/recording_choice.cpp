#include "library/recording_choice.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tunevane {

namespace {

// Words that mark an upload as another version of a recording, each with the version it
// names. Written as they are matched: ASCII letters in lower case, words apart, any other
// ASCII character read as a gap; a form holding other characters (accents, Japanese,
// Korean) is matched anywhere in the title, since those scripts need no gaps.
struct VersionWord {
  std::string_view form;
  std::string_view version;
};

constexpr VersionWord kVersionWords[] = {
    {"live", "live"}, {"en vivo", "live"}, {"ao vivo", "live"}, {"en directo", "live"},
    {"dal vivo", "live"}, {"in concert", "live"}, {"en concert", "live"},
    {"en concierto", "live"}, {"unplugged", "live"}, {"ライブ", "live"}, {"라이브", "live"},
    {"cover", "cover"}, {"covers", "cover"}, {"covered by", "cover"}, {"カバー", "cover"},
    {"歌ってみた", "cover"}, {"弾いてみた", "cover"}, {"커버", "cover"},
    {"karaoke", "karaoke"}, {"karaoké", "karaoke"}, {"sing along", "karaoke"},
    {"singalong", "karaoke"}, {"backing track", "karaoke"}, {"カラオケ", "karaoke"},
    {"노래방", "karaoke"},
    {"instrumental", "instrumental"}, {"instrumentale", "instrumental"},
    {"inst", "instrumental"}, {"off vocal", "instrumental"}, {"no vocals", "instrumental"},
    {"without vocals", "instrumental"},
    {"acoustic", "acoustic"}, {"acústico", "acoustic"}, {"acustico", "acoustic"},
    {"acoustique", "acoustic"}, {"akustik", "acoustic"}, {"akustisch", "acoustic"},
    {"remix", "remix"}, {"remixed", "remix"}, {"rmx", "remix"}, {"bootleg", "remix"},
    {"remezcla", "remix"},
    {"slowed", "slowed"},
    {"sped up", "sped up"}, {"speed up", "sped up"}, {"spedup", "sped up"},
    {"daycore", "sped up"},
    {"reverb", "reverb"},
    {"nightcore", "nightcore"},
    {"8d", "8D"},
    {"loop", "loop"}, {"looped", "loop"}, {"boucle", "loop"},
    {"hour", "hours"}, {"hours", "hours"}, {"hora", "hours"}, {"horas", "hours"},
    {"stunde", "hours"}, {"stunden", "hours"}, {"heure", "hours"}, {"heures", "hours"},
    {"24 7", "stream"},
    {"full album", "full album"}, {"full ep", "full album"}, {"album completo", "full album"},
    {"álbum completo", "full album"}, {"album complet", "full album"},
    {"ganzes album", "full album"},
    {"reaction", "reaction"}, {"reacts", "reaction"}, {"reacting", "reaction"},
    {"reaccion", "reaction"}, {"reacción", "reaction"}, {"réaction", "reaction"},
    {"reação", "reaction"}, {"reacao", "reaction"},
    {"tutorial", "tutorial"}, {"tutoriel", "tutorial"}, {"lesson", "tutorial"},
    {"how to play", "tutorial"}, {"synthesia", "tutorial"},
    {"mashup", "mashup"}, {"mash up", "mashup"},
    {"extended", "extended"},
    {"radio edit", "radio edit"}, {"radio version", "radio edit"}, {"radio mix", "radio edit"},
};

// Another version only of an explicit track: the clean edit of a track that has words
// the radio bleeps.
constexpr VersionWord kCleanWords[] = {
    {"clean", "clean"}, {"clean version", "clean"}, {"clean edit", "clean"},
    {"censored", "clean"},
};

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// " word word ": ASCII letters lowered, every other ASCII character a gap, runs of gaps
// one space, a space at both ends.
std::string spacedWords(std::string_view text) {
  std::string out = " ";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || isAsciiAlnum(byte)) {
      out += lower(c);
    } else if (out.back() != ' ') {
      out += ' ';
    }
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

// Letters and digits only: "The Killers" and "TheKillersVEVO" meet as "thekillers".
std::string compact(std::string_view text) {
  std::string out;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || isAsciiAlnum(byte)) out += lower(c);
  }
  return out;
}

bool carries(const std::string& spaced, std::string_view form) {
  for (char c : form) {
    if (static_cast<unsigned char>(c) >= 0x80) return spaced.find(form) != std::string::npos;
  }
  std::string word = " ";
  word += form;
  word += ' ';
  return spaced.find(word) != std::string::npos;
}

// The versions a text names, each once, in the table's order.
std::vector<std::string_view> versionsIn(const std::string& spaced, bool explicitContent) {
  std::vector<std::string_view> versions;
  auto add = [&](const VersionWord& word) {
    if (!carries(spaced, word.form)) return;
    for (std::string_view known : versions) {
      if (known == word.version) return;
    }
    versions.push_back(word.version);
  };
  for (const VersionWord& word : kVersionWords) add(word);
  if (explicitContent) {
    for (const VersionWord& word : kCleanWords) add(word);
  }
  return versions;
}

bool contains(const std::vector<std::string_view>& list, std::string_view item) {
  for (std::string_view known : list) {
    if (known == item) return true;
  }
  return false;
}

// The title without what follows its first " (", " [" or " - ": "Song - Remastered 2011"
// and "Song (feat. X)" are searched for as "Song".
std::string_view mainTitle(std::string_view title) {
  std::size_t end = title.size();
  for (std::string_view mark : {" (", " [", " - "}) {
    if (std::size_t at = title.find(mark); at != std::string_view::npos && at > 0) {
      end = std::min(end, at);
    }
  }
  return title.substr(0, end);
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
  const std::vector<std::string_view> asked =
      versionsIn(spacedWords(wanted.name), wanted.explicitContent);
  const std::string title =
      compact(mainTitle(wanted.title.empty() ? std::string_view(wanted.name) : wanted.title));
  const std::string artist = wanted.artists.empty() ? std::string() : compact(wanted.artists.front());
  const long long wantedSeconds = (wanted.durationMs + 500) / 1000;
  const bool timed = wanted.durationMs > 0;

  RecordingChoice choice;
  choice.verdicts.resize(results.size());
  // Per acceptable result: how much speaks for it. Unacceptable: -1.
  std::vector<int> weight(results.size(), -1);
  std::vector<std::string> weighed(results.size());
  std::vector<std::string> others(results.size());  // versions the track's name does not ask
  for (std::size_t i = 0; i < results.size(); ++i) {
    const tools::YTSearchEntry& result = results[i];
    const std::string spaced = spacedWords(result.Title);
    const std::vector<std::string_view> versions = versionsIn(spaced, wanted.explicitContent);
    std::string& other = others[i];
    for (std::string_view version : versions) {
      if (!contains(asked, version)) other += (other.empty() ? "" : ", ") + std::string(version);
    }
    const bool lengthKnown = timed && result.Duration.has_value();
    const long long off = lengthKnown ? std::llround(*result.Duration) - wantedSeconds : 0;
    if (lengthKnown && std::llabs(off) > kLengthToleranceSeconds) {
      choice.verdicts[i] = "passed over: " + lengthDifference(off) + " than " +
                           clockText(wantedSeconds);
      continue;
    }
    if (!other.empty()) {
      choice.verdicts[i] = "passed over: another version (" + other + ")";
      continue;
    }
    const std::string carried = compact(result.Title);
    bool titled = !title.empty() && carried.find(title) != std::string::npos;
    for (std::string_view version : asked) {
      if (!contains(versions, version)) titled = false;
    }
    const bool byArtist = !artist.empty() && (carried + compact(result.Channel)).find(artist) !=
                                                 std::string::npos;
    weight[i] = (lengthKnown ? 4 : 0) + (titled ? 2 : 0) + (byArtist ? 1 : 0);
    weighed[i] = std::string("length ") + (lengthKnown ? "close" : "unknown") + ", title " +
                 (titled ? "matches" : "does not match") + ", artist " +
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

  const std::string among = results.size() == 1
                                ? std::string("in the only result")
                                : "among the first " + std::to_string(results.size()) + " results";
  // Nothing close enough in length, or only other versions where the length was close.
  std::optional<std::size_t> closest;
  bool lengthPassed = false;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!timed || !results[i].Duration) {
      lengthPassed = true;
      continue;
    }
    const long long off = std::llabs(std::llround(*results[i].Duration) - wantedSeconds);
    if (off <= kLengthToleranceSeconds) lengthPassed = true;
    if (!closest || off < std::llabs(std::llround(*results[*closest].Duration) - wantedSeconds)) {
      closest = i;
    }
  }
  if (!lengthPassed && closest) {
    choice.failure = "no recording within " + std::to_string(kLengthToleranceSeconds) + " s of " +
                     clockText(wantedSeconds) + " " + among + " (closest: " +
                     quoted(results[*closest].Title) + ", " +
                     clockText(std::llround(*results[*closest].Duration)) + ")";
  } else {
    for (std::size_t i = 0; i < results.size(); ++i) {
      if (others[i].empty()) continue;
      choice.failure = "only other versions " + among + " (first: " + quoted(results[i].Title) +
                       ", " + others[i] + ")";
      break;
    }
  }
  return choice;
}

}  // namespace tunevane
