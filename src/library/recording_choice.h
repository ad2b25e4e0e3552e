// Which of a track search's results is the track's recording: the first whose title
// carries the track's, whose length is close to the track's and whose title names no
// other version of it (a live take, a cover, a one-hour loop), with the versions asked
// for and the artist weighed where order alone would take a wrong one.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/track.h"
#include "services/youtube/ytdlp.h"

namespace tunevane {

// What the search looks for, as the listing gives it.
struct WantedRecording {
  std::string name;                  // the searched name, "<title> - <artists>"
  std::string title;                 // the track's own title; empty: the name's first part
  std::vector<std::string> artists;  // in the service's order
  int durationMs = 0;                // 0: unknown
  bool explicitContent = false;      // an explicit track: a clean edit is another version
};

WantedRecording wantedRecordingOf(const Track& track);

// How far a result's length may be from the track's and still be its recording: a lyrics
// or audio upload is off by a second or two, a video's intro or outro, a live take or a
// radio edit by far more.
inline constexpr int kLengthToleranceSeconds = 10;

struct RecordingChoice {
  std::optional<std::size_t> chosen;  // index of the result taken; none: nothing is
  std::vector<std::string> verdicts;  // per result: "taken", or why it was passed over
  std::string failure;                // when none is taken: why, in one line
};

// A result is acceptable when its title carries the track's own (core/words.h: letter case,
// accents and punctuation aside, before any "feat.", or a transliteration in brackets), its
// length is within kLengthToleranceSeconds of the track's (unknown on either side: its
// title alone decides) and its title carries no version word that the track's name does
// not carry (at the track's very length, an extended mix or a radio edit is the recording).
// Of the acceptable results the first is taken, unless a later one has more on its side:
// a length known to be close counts most, then the versions the track's name asks for,
// then its artist in the title or channel. View counts play no part.
RecordingChoice chooseRecording(const WantedRecording& wanted,
                                std::span<const tools::YTSearchEntry> results);

// "3:25", or "1:02:03" from an hour.
std::string clockText(long long seconds);

}  // namespace tunevane
