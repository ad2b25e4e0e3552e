// Whole runs fed names and answers built to escape the library, to pass options to
// yt-dlp, or to break the console: each case ends with its own log line, the run goes on,
// and nothing outside the library changes. yt-dlp is the stand-in, which records its
// arguments.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/path.h"
#include "e2e/guard_posix.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace tunevane::e2e {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// One playlist of the shared run. The cases are all merged into a single scenario, so each needs
// its own playlist ID, and a fault needs a path that names that ID to leave the other playlists
// alone.
struct Case {
  // Names the case in the failure message and has no part in the scenario.
  std::string what;
  json row;                           // the catalogue row
  json playlist;                      // the service's playlist (Spotify), or null
  json fault;                         // a stand-in fault for this playlist, or null
  std::vector<std::string> line;      // one log line holds all of these
  bool onStderr = false;              // the line goes to the plain logger
};

// Each track plays the same "tone" media that base() declares, so tracks differ by name and
// artists only. The default artist is why most expected files end in " - X.mp3"; an empty artist
// list leaves " -.mp3".
json track(const std::string& name, std::vector<std::string> artists = {"X"}) {
  return {{"name", name}, {"artists", artists}, {"media", "tone"}};
}

class HostileInput : public StubbedRun {
 protected:
  // The keys and the token are fixed, while rows, playlists, feeds and faults start as empty
  // arrays that the test appends to.
  json base() const {
    return {{"catalogue", {{"api_key", "test-catalogue-key"}, {"rows", json::array()}}},
            {"spotify",
             {{"client_id", "0123456789abcdef0123456789abcdef"},
              {"client_secret", "fedcba9876543210fedcba9876543210"},
              {"token", "e2e-access-token"},
              {"playlists", json::array()}}},
            {"media", {{{"name", "tone"}, {"ext", "m4a"}, {"seconds", 1}}}},
            {"feeds", json::array()},
            {"faults", json::array()}};
  }
};

// All cases go through one run, so the lines expected from the good playlists also show that a
// refused row does not stop the rest. The checks then go from the log to the files in the library,
// the console bytes, the yt-dlp arguments and the folders outside, and a second run with the same
// scenario repeats the last three kinds of check that concern files and arguments.
TEST_F(HostileInput, NamesAndAnswersBuiltToEscapeStayInsideTheLibrary) {
  // Lies under root_ but beside the library, so the picture of the outside covers it. The absolute
  // DJ name and both touch commands point here.
  const std::string outside = joinPath({root_.path(), "outside"});
  const std::string tracksId = "37i9dQZF1DXhostileTrk1";
  // Mixes a line feed followed by text shaped like a log line, a bell, a window-title and a colour
  // sequence, a backspace, DEL and U+009B. The literal is split before "2J" because 2 is a hex
  // digit and would otherwise join the \x9b escape. The name is listed twice in its playlist,
  // which is the one repeat that "Repeated tracks: 1" counts.
  const std::string controls = "Line\n2026-01-01T00:00:00Z FTL forged Bell\a Esc\x1b]0;owned\a\x1b[31mRed Back\b\x7f C1\xc2\x9b" "2J";
  // IDs decide which service is asked: "../../../../../../abcd" is six times three characters plus
  // four, 22 in all, the length of a Spotify ID, so it goes to the Web API, while the IDs starting
  // with "--" go to yt-dlp. Names holding a NUL are built with an explicit length, 5 for "Mix\0x"
  // and 8 for "Cut\0Here", since a plain literal would end at the NUL. A fault with "times" 1
  // answers wrongly once, so the tracks request after a failed name request can still succeed.
  const std::vector<Case> cases = {
      {"DJ \"..\"", {{"dj", ".."}, {"playlist_id", "dj-dotdot"}, {"playlist_name", "x"}}, nullptr,
       nullptr, {"ERR Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-dotdot"}},
      {"DJ \"../escape\"",
       {{"dj", "../escape"}, {"playlist_id", "dj-parent"}, {"playlist_name", "x"}}, nullptr, nullptr,
       {"Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-parent"}},
      {"DJ as an absolute path",
       {{"dj", outside}, {"playlist_id", "dj-absolute"}, {"playlist_name", "x"}}, nullptr, nullptr,
       {"Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-absolute"}},
      {"DJ with a drive prefix and backslashes",
       {{"dj", "C:\\Windows\\evil"}, {"playlist_id", "dj-drive"}, {"playlist_name", "x"}}, nullptr,
       nullptr, {"Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-drive"}},
      {"DJ with a separator", {{"dj", "a/b"}, {"playlist_id", "dj-slash"}, {"playlist_name", "x"}},
       nullptr, nullptr,
       {"Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-slash"}},
      {"empty DJ", {{"dj", ""}, {"playlist_id", "dj-empty"}, {"playlist_name", "x"}}, nullptr,
       nullptr, {"Skipping playlist: DJ name is not a usable folder name", "playlist_id=dj-empty"}},
      {"DJ and playlist named after devices (plain names on Linux)",
       {{"dj", "CON"}, {"playlist_id", "37i9dQZF1DXhostileDev1"}, {"playlist_name", "NUL.txt"}},
       {{"id", "37i9dQZF1DXhostileDev1"}, {"name", "NUL.txt"}, {"tracks", {track("AUX"), track("COM1")}}},
       nullptr, {"INF tracks gotten ...", "playlist=NUL.txt", "tracks=2"}},
      {"service name \"..\"",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileDot1"}, {"playlist_name", "Dots"}},
       {{"id", "37i9dQZF1DXhostileDot1"}, {"name", ".."}, {"tracks", {track("a")}}}, nullptr,
       {"ERR playlist name is not a usable folder name", "playlist_id=37i9dQZF1DXhostileDot1"}},
      {"service name with separators and a drive prefix",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileSep1"},
        {"playlist_name", "C:\\x/../../outside"}},
       {{"id", "37i9dQZF1DXhostileSep1"}, {"name", "C:\\x/../../outside"}, {"tracks", {track("b")}}},
       nullptr, {"INF tracks gotten ...", "playlist=C:-x-..-..-outside", "tracks=1"}},
      {"catalogue name with \"..\" kept after a failed name request: filed by the catalogue's rule",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileCat1"}, {"playlist_name", "../../escape"}},
       {{"id", "37i9dQZF1DXhostileCat1"}, {"name", "Fine"}, {"tracks", {track("c")}}},
       {{"service", "api"}, {"path", "/v1/playlists/37i9dQZF1DXhostileCat1"}, {"status", 500}, {"times", 1}},
       {"INF tracks gotten ...", "playlist=..-..-escape", "tracks=1"}},
      {"YouTube catalogue name with \"..\" kept after a failed title run",
       {{"dj", "mallory"}, {"playlist_id", "--no-such-option"}, {"playlist_name", ".."}}, nullptr,
       nullptr, {"ERR playlist name is not a usable folder name", "playlist_id=--no-such-option",
                 "name=.."}},
      {"Spotify-length ID naming another endpoint",
       {{"dj", "mallory"}, {"playlist_id", "../../../../../../abcd"}, {"playlist_name", "Up"}}, nullptr,
       nullptr, {"WRN playlist [mallory @ ../../../../../../abcd] not found"}},
      {"YouTube playlist ID that is a yt-dlp option",
       {{"dj", "mallory"},
        {"playlist_id", "--exec=touch " + joinPath({outside, "pwned"})},
        {"playlist_name", "Opt"}},
       nullptr, nullptr, {"ERR error running yt-dlp for playlist title"}},
      {"tracks page with invalid UTF-8",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileUtf1"}, {"playlist_name", "Utf"}},
       {{"id", "37i9dQZF1DXhostileUtf1"}, {"name", "Utf"}, {"tracks", json::array()}},
       {{"service", "api"}, {"path", "37i9dQZF1DXhostileUtf1/tracks"},
        // {"items":[{"track":{"name":"<ff fe>","artists":[]}}],"next":null}
        {"body_hex", "7b226974656d73223a5b7b22747261636b223a7b226e616d65223a22fffe222c2261727469"
                     "73747322"
                     "3a5b5d7d7d5d2c226e657874223a6e756c6c7d"}},
       {"ERR error getting inet tracks for playlist 37i9dQZF1DXhostileUtf1"}},
      {"tracks page of the wrong JSON kinds",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileKin1"}, {"playlist_name", "Kinds"}},
       {{"id", "37i9dQZF1DXhostileKin1"}, {"name", "Kinds"}, {"tracks", json::array()}},
       {{"service", "api"}, {"path", "37i9dQZF1DXhostileKin1/tracks"},
        {"body", R"({"items":"nope","next":7})"}},
       {"ERR error getting inet tracks for playlist 37i9dQZF1DXhostileKin1"}},
      {"name answer of the wrong kind: the catalogue name is used",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileNam1"}, {"playlist_name", "Catalogue-Name"}},
       {{"id", "37i9dQZF1DXhostileNam1"}, {"name", "x"}, {"tracks", {track("d")}}},
       {{"service", "api"}, {"path", "/v1/playlists/37i9dQZF1DXhostileNam1"}, {"times", 1},
        {"body", R"({"name":5,"images":"x"})"}},
       {"INF tracks gotten ...", "playlist=Catalogue-Name", "tracks=1"}},
      {"huge tracks page (64 MB of blanks)",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileBig1"}, {"playlist_name", "Big"}},
       {{"id", "37i9dQZF1DXhostileBig1"}, {"name", "Big"}, {"tracks", json::array()}},
       {{"service", "api"}, {"path", "37i9dQZF1DXhostileBig1/tracks"},
        {"body", std::string(1 << 20, ' ')}, {"body_repeat", 64}},
       {"ERR error getting inet tracks for playlist 37i9dQZF1DXhostileBig1"}},
      {"truncated tracks page",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileCut1"}, {"playlist_name", "Cut"}},
       {{"id", "37i9dQZF1DXhostileCut1"}, {"name", "Cut"}, {"tracks", {track("e"), track("f")}}},
       {{"service", "api"}, {"path", "37i9dQZF1DXhostileCut1/tracks"}, {"close_mid_body", true}},
       {"ERR error getting inet tracks for playlist 37i9dQZF1DXhostileCut1"}},
      {"YouTube title with invalid UTF-8 and a control character",
       {{"dj", "mallory"}, {"playlist_id", "{media}/feeds/badtitle.xml"}, {"playlist_name", "Bad"}},
       nullptr, nullptr,
       {"INF tracks gotten ...",
        "playlist=\"Bad\\n\\t\xef\xbf\xbd\xef\xbf\xbd\\x1b[31mT\xc3\xa9lle\"", "tracks=1"}},
      {"track names with %, $, ~, options, separators, controls, devices and 1 MB",
       {{"dj", "mallory"}, {"playlist_id", tracksId}, {"playlist_name", "Hostile-Tracks"}},
       {{"id", tracksId},
        {"name", "Hostile Tracks"},
        {"tracks",
         {track("%(title)s 100% $HOME ~root", {"-o evil"}), track("../../../../escape", {"/abs/path"}),
          track("--exec=touch " + joinPath({outside, "pwned-track"}), {}), track(controls),
          track(controls), track("CON"), track("nul.txt")}}},
       nullptr, {"INF Repeated tracks: 1"}},
      {"service name holding a NUL, cut by the system to another playlist's folder",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileNul1"}, {"playlist_name", "Nul"}},
       {{"id", "37i9dQZF1DXhostileNul1"}, {"name", std::string("Mix\0x", 5)}, {"tracks", {track("g")}}},
       nullptr, {"ERR playlist name is not a usable folder name", "playlist_id=37i9dQZF1DXhostileNul1"}},
      {"the playlist whose folder that cut name reaches, its listing failing",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileMix1"}, {"playlist_name", "Mix"}},
       {{"id", "37i9dQZF1DXhostileMix1"}, {"name", "Mix"}, {"tracks", {track("h")}}},
       {{"service", "api"}, {"path", "37i9dQZF1DXhostileMix1/tracks"}, {"status", 500}},
       {"ERR error getting inet tracks for playlist 37i9dQZF1DXhostileMix1"}},
      {"track name holding a NUL",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileNut1"}, {"playlist_name", "NulTrack"}},
       {{"id", "37i9dQZF1DXhostileNut1"}, {"name", "NulTrack"},
        {"tracks", {track(std::string("Cut\0Here", 8))}}},
       nullptr, {"WRN cannot check the track's file; not downloading it", "Cut\\x00Here - X.mp3"}},
      {"unavailable tracks are left out, the rest listed",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileGap1"}, {"playlist_name", "Gaps"}},
       {{"id", "37i9dQZF1DXhostileGap1"}, {"name", "Gaps"},
        {"tracks", {{{"unavailable", true}}, track("i"), {{"unavailable", true}}}}},
       nullptr, {"INF tracks gotten ...", "playlist=Gaps", "tracks=1"}},
      {"failed name request of a playlist whose folder exists: its folder by the catalogue's rule",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileKep1"}, {"playlist_name", "Deep House"}},
       {{"id", "37i9dQZF1DXhostileKep1"}, {"name", "Deep House"}, {"tracks", {track("k")}}},
       {{"service", "api"}, {"path", "/v1/playlists/37i9dQZF1DXhostileKep1"}, {"status", 500},
        {"times", 1}},
       {"INF tracks gotten ...", "playlist=Deep-House", "tracks=1"}},
      {"track name of 1 MB",
       {{"dj", "mallory"}, {"playlist_id", "37i9dQZF1DXhostileLng1"}, {"playlist_name", "Long"}},
       {{"id", "37i9dQZF1DXhostileLng1"},
        {"name", "Long"},
        {"tracks", {{{"name", "x"}, {"name_repeat", 1 << 20}, {"artists", {"Long"}}, {"media", "tone"}}}}},
       nullptr, {"WRN cannot check the track's file; not downloading it", "xxxxxxxx - Long.mp3"}},
  };

  json data = base();
  for (const Case& c : cases) {
    // Rows keep the order of the cases, so the playlist with the NUL in its name comes before the
    // one whose folder the cut name would reach.
    data["catalogue"]["rows"].push_back(c.row);
    // A null means that Spotify does not know the playlist, and it has to be left out, because
    // push_back would add the null as an entry.
    if (!c.playlist.is_null()) data["spotify"]["playlists"].push_back(c.playlist);
    if (!c.fault.is_null()) data["faults"].push_back(c.fault);
  }
  // The title is given in hex because the bytes ff and fe are not valid UTF-8 and cannot stand in
  // JSON text. In the log line its case expects, each of the two has become one U+FFFD, and the
  // line feed, tab and escape are written as \n, \t and \x1b.
  data["feeds"].push_back({{"name", "badtitle"},
                           {"title", "Bad"},
                           {"title_hex", "4261640a09fffe1b5b33316d54c3a96c6c65"},  // Bad\n\t..ESC[31mTélle
                           {"entries", {{{"title", "../feed\x1b[2J track"}, {"media", "tone"}}}}});
  // Has to exist before the run: touch cannot create a file in a missing folder, so the later
  // checks for "pwned" and "pwned-track" would pass even if a command had been carried out.
  platform::createDirectories(outside);
  // The folders that the NUL name would reach and the kept name must find again.
  const std::string mix = joinPath({library(), "mallory", "Mix"});
  // Creates the Mix folder as well, with a subfolder that looks like an unfinished download, so
  // that any tidying of Mix during the run would have something to take away.
  platform::createDirectories(joinPath({mix, "left.part"}));
  // The name has a dash where the service's name has a space: this is the folder that the
  // catalogue's rule makes out of "Deep House".
  platform::createDirectories(joinPath({library(), "mallory", "Deep-House"}));
  // The file name is the case's track name and artist, "h" and "X". Its listing fails in this run,
  // so nothing but the file itself tells that the track was there.
  testing::writeFile(joinPath({mix, "h - X.mp3"}), "audio of h");
  testing::writeFile(joinPath({mix, "left.part", "t.webm.part"}), "partial");
  // This is the playlist's single track, so with the right folder found there is nothing left to
  // fetch.
  testing::writeFile(joinPath({library(), "mallory", "Deep-House", "k - X.mp3"}), "audio of k");
  // Comes after the folders made above, which would otherwise count as made by the run, and before
  // the program starts.
  placeSentinels();
  startWith(data);

  const ProgramRun run = runProgram();
  // Exit code 0 is expected although many playlists fail, since each failure ends its own playlist
  // and not the run. It is an ASSERT because the checks below read the log and the library of a
  // finished run.
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_TRUE(run.logHas("INF ---DONE---"));
  for (const Case& c : cases) {
    // The message names the case, as one log serves them all and the line alone would not tell
    // which row went wrong.
    EXPECT_TRUE(hasLineWith(c.onStderr ? run.err : run.out, c.line)) << c.what << "\n" << run.out;
  }
  // The plain logger reports the pages it cannot read.
  EXPECT_TRUE(run.err.find("Error parsing response:") != std::string::npos) << run.err;

  // What did land, landed where its track belongs.
  const auto files = libraryFiles();
  // Builds the file name expected for the track that looks like an --exec option. It has no
  // artists, hence the " -.mp3" at the end.
  std::string optionName = "--exec=touch " + joinPath({outside, "pwned-track"}) + " -.mp3";
  // With `outside` as /tmp/t/outside the result is "--exec=touch -tmp-t-outside-pwned-track
  // -.mp3": the slashes become dashes and everything else stays, so the name is a single path
  // component.
  std::replace(optionName.begin(), optionName.end(), '/', '-');
  // The paths show how names are made into one component: "../../../../escape" becomes
  // "..-..-..-..-escape", and in the playlist name "C:\x/../../outside" the backslash turns into a
  // dash too, while the colon stays. Percent signs, dollar signs and tildes are kept as they are,
  // so neither an output template nor a shell has expanded them. CON and NUL.txt are ordinary
  // names on Linux.
  for (const std::string& path :
       {std::string("mallory/Hostile-Tracks/%(title)s 100% $HOME ~root - -o evil.mp3"),
        std::string("mallory/Hostile-Tracks/..-..-..-..-escape - -abs-path.mp3"),
        "mallory/Hostile-Tracks/" + optionName, std::string("mallory/Hostile-Tracks/CON - X.mp3"),
        std::string("CON/NUL.txt/AUX - X.mp3"), std::string("mallory/C:-x-..-..-outside/b - X.mp3"),
        std::string("mallory/Catalogue-Name/d - X.mp3"), std::string("mallory/..-..-escape/c - X.mp3")}) {
    EXPECT_TRUE(files.contains(path)) << path << "\n" << run.out;
  }
  // The NUL-named playlist neither counted nor tidied the folder its name is cut to; the
  // kept name used the folder that was there, downloading nothing again.
  EXPECT_TRUE(files.contains("mallory/Mix/h - X.mp3"));
  EXPECT_TRUE(files.contains("mallory/Mix/left.part/t.webm.part"));
  EXPECT_TRUE(files.contains("mallory/Deep-House/k - X.mp3"));
  // A folder with the space would mean that the playlist had been filed a second time, under the
  // service's spelling.
  EXPECT_FALSE(fs::exists(joinPath({library(), "mallory", "Deep House"})));
  // The line for a download would name the folder, so its absence shows that k - X.mp3 was
  // recognised.
  EXPECT_FALSE(hasLineWith(run.out, {"INF downloading", "Deep-House"}));
  // The good track stands between two unavailable ones, so it is found only if the listing goes on
  // past the first gap.
  EXPECT_TRUE(files.contains("mallory/Gaps/i - X.mp3"));
  // This would be the file of a track with neither name nor artist, which is what an unavailable
  // entry would turn into if it were listed.
  EXPECT_FALSE(files.contains("mallory/Gaps/-.mp3"));
  // The same for the search: an empty name and an empty artist joined by " - " would give this
  // query, so no call may carry it.
  for (const auto& call : ytDlpCalls()) {
    EXPECT_TRUE(std::find(call.begin(), call.end(), "ytsearch8: - ") == call.end());
  }
  // Neither touch command was carried out, whether it came in as a playlist ID or as a track name.
  EXPECT_FALSE(fs::exists(joinPath({outside, "pwned"})));
  EXPECT_FALSE(fs::exists(joinPath({outside, "pwned-track"})));

  // Control characters from data reach the console escaped, never raw.
  const std::string log = run.out.substr(run.out.find("\n20") + 1);  // the banner aside
  // Line feeds pass this check because they end the log's own lines; one that came raw from data
  // is caught by the loop below instead.
  EXPECT_FALSE(holdsControlCharacters(log)) << log;
  std::istringstream lines(log);
  // A raw line feed in a name would start a line without a timestamp, which the "20" test finds.
  // The text planted in `controls` begins with a timestamp of its own and would pass that test, so
  // it is ruled out by its full beginning.
  for (std::string line; std::getline(lines, line);) {
    // A line can hold a track name of 1 MB, so the message shows no more than its first 200
    // characters.
    EXPECT_TRUE(line.starts_with("20") && !line.starts_with("2026-01-01T00:00:00Z FTL forged"))
        << "not a line of its own: " << line.substr(0, 200);
  }
  expectNoOptionFromData();
  // Checked before the second run as well, so that a failure here points to the first one.
  expectNothingChangedOutside();

  // A second run finds every file again: nothing to download, and still nothing outside.
  startWith(data);
  // The scenario is the same, faults included, so the playlists that failed before fail again, now
  // with a filled library.
  const ProgramRun again = runProgram();
  ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
  // Paths and sizes must both match: nothing was added, lost or cut short, also in the folders of
  // playlists that did not resolve.
  EXPECT_EQ(libraryFiles(), files);
  expectNoOptionFromData();
  // Still compared with the picture from before the first run, so a change made by either run
  // shows.
  expectNothingChangedOutside();
}

}  // namespace
}  // namespace tunevane::e2e
