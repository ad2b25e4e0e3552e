// What the hostile-input and fault runs check besides their log lines: that nothing
// outside the library changed, that yt-dlp never got an option from data, and that the
// console got no control character from data.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_fixture.h"

namespace tunevane::e2e {

// A stand-in yt-dlp in the fixture's bin folder (searches and listings from the scenario's
// index, downloads written as small files); the program runs with it.
class StubbedRun : public EndToEnd {
 protected:
  void SetUp() override;
  // Starts the stand-ins and gives the stub the scenario's index.
  void startWith(const nlohmann::json& scenario);

  // Files beside and above the library and in the home folder, then a picture of every
  // entry under the test's folder outside the library.
  void placeSentinels();
  // Everything outside the library as placeSentinels left it (the stand-ins' own state
  // and the stub's records aside).
  void expectNothingChangedOutside() const;

  // The arguments of every stand-in yt-dlp call so far, in the order they were made.
  std::vector<std::vector<std::string>> ytDlpCalls() const;
  // Each call holds "--", and before it only the program's own options and values, the
  // output template after "-o" lying in the library.
  void expectNoOptionFromData() const;

  std::map<std::string, std::string> outside_;  // path -> kind, size and time
  std::map<std::string, std::string> snapshotOutside() const;
};

// True when one line of `text` holds every one of `parts`.
bool hasLineWith(const std::string& text, const std::vector<std::string>& parts);
// Control bytes other than the line feed (C0, DEL) and C1 controls in UTF-8.
bool holdsControlCharacters(const std::string& text);

}  // namespace tunevane::e2e
