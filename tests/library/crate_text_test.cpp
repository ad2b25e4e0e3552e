// The texts DJ software imports: the M3U8 list of a playlist folder and the rekordbox
// XML collection, the latter read back by a real XML parser.
#include "library/crate_text.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/path.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace tunevane {
namespace {

// Builds a track whose album is the same throughout: it holds &, double quotes, < and >, so XML
// text made from these tracks has to escape an attribute value. A duration of -1 stands for an
// unknown length.
CrateTrack crateTrack(std::string path, std::string fileName, std::string title,
                      std::string artists, std::int64_t durationMs,
                      std::string format = "mp3") {
  return CrateTrack{.path = std::move(path), .fileName = std::move(fileName),
                    .title = std::move(title), .artists = std::move(artists),
                    .album = "Album & \"Co\" <1>", .format = std::move(format),
                    .durationMs = durationMs};
}

// The pointers lead into `tracks` itself, so the vector has to outlive them and must not grow
// while they are in use. The order is kept: index i of the result is track i, the number by which
// the playlists in these tests refer to it.
std::vector<const CrateTrack*> pointersTo(const std::vector<CrateTrack>& tracks) {
  std::vector<const CrateTrack*> out;
  for (const CrateTrack& track : tracks) out.push_back(&track);
  return out;
}

TEST(M3u8List, EachTrackItsLengthNameAndFileRelativeToTheList) {
  // The cases append the first #EXTINF straight to this text, so the line break after the own line
  // has to come with kM3u8OwnLine.
  const std::string head = "#EXTM3U\n" + std::string(kM3u8OwnLine);
  struct Case {
    const char* what;
    std::vector<CrateTrack> tracks;
    std::string text;
  };
  // Lengths are whole seconds, rounded: 215'500 ms gives 216, while -1 stays -1. Without artists
  // the separator before the title goes too. The line break in the last title becomes a blank, as
  // it would otherwise split the entry, but the two blanks in the file name stay, since that line
  // has to match the file on disk.
  const std::vector<Case> cases = {
      {"empty playlist", {}, head},
      {"non-ASCII names, rounded seconds",
       {crateTrack("/l/a/Café ☕ - Björk, Sigur Rós.mp3", "Café ☕ - Björk, Sigur Rós.mp3",
                   "Café ☕", "Björk, Sigur Rós", 215'500)},
       head + "#EXTINF:216,Björk, Sigur Rós - Café ☕\nCafé ☕ - Björk, Sigur Rós.mp3\n"},
      {"a name that starts with # is no comment; % stays as it is",
       {crateTrack("/l/a/#1 100% - X.mp3", "#1 100% - X.mp3", "#1 100%", "X", 61'000)},
       head + "#EXTINF:61,X - #1 100%\n./#1 100% - X.mp3\n"},
      {"unknown length, no artists, a line break in the title, spaces in names",
       {crateTrack("/l/a/Live  Set.wav", "Live  Set.wav", "Live\nSet", "", -1, "wav"),
        crateTrack("/l/a/B.mp3", "B.mp3", "B", "Y", 0)},
       head + "#EXTINF:-1,Live Set\nLive  Set.wav\n#EXTINF:0,Y - B\nB.mp3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(m3u8ListText(c.tracks), c.text);
    EXPECT_TRUE(isOwnM3u8List(c.text));
  }
  // A list of the DJ's own, also one that names our line further down.
  EXPECT_FALSE(isOwnM3u8List("#EXTM3U\nB.mp3\n"));
  // The own line stands third here, behind an entry, so a plain search of the text would find it.
  // It counts at its place under the header alone.
  EXPECT_FALSE(isOwnM3u8List("#EXTM3U\nA.mp3\n" + std::string(kM3u8OwnLine)));
}

TEST(RekordboxLocation, FileAddressOfTheAbsolutePathPercentEncoded) {
  struct Case {
    std::string path;
    PathStyle style;
    std::string location;
  };
  // Encoding works byte by byte, so é (C3 A9 in UTF-8) gives %C3%A9. The style decides about the
  // backslash and the colon: in a Windows path backslashes turn into slashes and the drive keeps
  // its colon behind an added slash, while in a POSIX path both are ordinary characters of a name
  // and become %5C and %3A.
  const std::vector<Case> cases = {
      {"/home/dj/My Music/a b.mp3", PathStyle::posix,
       "file://localhost/home/dj/My%20Music/a%20b.mp3"},
      {R"(C:\Users\DJ\Desktop\playlists\alex\Warm\Café #1 100%.mp3)", PathStyle::windows,
       "file://localhost/C:/Users/DJ/Desktop/playlists/alex/Warm/Caf%C3%A9%20%231%20100%25.mp3"},
      {"/l/x:y\\z?&=+.wav", PathStyle::posix, "file://localhost/l/x%3Ay%5Cz%3F%26%3D%2B.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rekordboxLocation(c.path, c.style), c.location);
  }
}

// The collection with the rekordbox format's frame, its counts and its playlist tree,
// byte for byte for a small library.
TEST(RekordboxXml, FrameCountsAndTreeAsTheFormatDescribes) {
  // TotalTime is in whole seconds, so 200'400 ms gives 200. The unknown length -1 is written as 0,
  // unlike in the M3U8 list, which keeps -1.
  const std::vector<CrateTrack> tracks = {
      crateTrack("/l/alex/Warm/A.mp3", "A.mp3", "A", "X", 200'400),
      crateTrack("/l/plumo/Sun/B.wav", "B.wav", "B", "", -1, "wav"),
  };
  // The numbers are indexes into `tracks` from 0, while TrackID and Key count from 1, so {1, 0}
  // becomes the keys 2 and 1 in that order. The owner alex comes first and third, yet gets one
  // folder node with Count 2 that holds both playlists. Owners stand in the order of their first
  // playlist.
  const std::vector<CratePlaylistRef> playlists = {
      {"alex", "Warm", {0}}, {"plumo", "Sun", {1, 0}}, {"alex", "Empty", {}}};
  EXPECT_EQ(rekordboxXmlText(pointersTo(tracks), playlists, PathStyle::posix),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<DJ_PLAYLISTS Version=\"1.0.0\">\n"
            "  <PRODUCT Name=\"Tunevane\" Version=\"1.0.0\" Company=\"Tunevane\"/>\n"
            "  <COLLECTION Entries=\"2\">\n"
            "    <TRACK TrackID=\"1\" Name=\"A\" Artist=\"X\" Album=\"Album &amp; &quot;Co&quot; "
            "&lt;1&gt;\" Kind=\"MP3 File\" TotalTime=\"200\" "
            "Location=\"file://localhost/l/alex/Warm/A.mp3\"/>\n"
            "    <TRACK TrackID=\"2\" Name=\"B\" Artist=\"\" Album=\"Album &amp; &quot;Co&quot; "
            "&lt;1&gt;\" Kind=\"WAV File\" TotalTime=\"0\" "
            "Location=\"file://localhost/l/plumo/Sun/B.wav\"/>\n"
            "  </COLLECTION>\n"
            "  <PLAYLISTS>\n"
            "    <NODE Type=\"0\" Name=\"ROOT\" Count=\"2\">\n"
            "      <NODE Type=\"0\" Name=\"alex\" Count=\"2\">\n"
            "        <NODE Type=\"1\" Name=\"Warm\" KeyType=\"0\" Entries=\"1\">\n"
            "          <TRACK Key=\"1\"/>\n"
            "        </NODE>\n"
            "        <NODE Type=\"1\" Name=\"Empty\" KeyType=\"0\" Entries=\"0\">\n"
            "        </NODE>\n"
            "      </NODE>\n"
            "      <NODE Type=\"0\" Name=\"plumo\" Count=\"1\">\n"
            "        <NODE Type=\"1\" Name=\"Sun\" KeyType=\"0\" Entries=\"2\">\n"
            "          <TRACK Key=\"2\"/>\n"
            "          <TRACK Key=\"1\"/>\n"
            "        </NODE>\n"
            "      </NODE>\n"
            "    </NODE>\n"
            "  </PLAYLISTS>\n"
            "</DJ_PLAYLISTS>\n");
}

// Python's own XML parser (the project has none, and python3 is there wherever yt-dlp
// is): the collection as a JSON summary, every Location decoded from its address.
constexpr const char* kReadBack = R"(
import json, sys, xml.etree.ElementTree as ET
from urllib.parse import urlsplit, unquote
root = ET.parse(sys.argv[1]).getroot()
def location(text):
    address = urlsplit(text)
    assert address.scheme == "file" and address.netloc == "localhost", text
    return unquote(address.path, errors="strict")
out = {"root": root.tag, "version": root.get("Version"),
       "product": root.find("PRODUCT").get("Name"),
       "entries": root.find("COLLECTION").get("Entries"),
       "tracks": [{"id": t.get("TrackID"), "name": t.get("Name"), "artist": t.get("Artist"),
                   "album": t.get("Album"), "kind": t.get("Kind"), "time": t.get("TotalTime"),
                   "path": location(t.get("Location"))}
                  for t in root.find("COLLECTION").findall("TRACK")],
       "djs": [{"name": dj.get("Name"), "type": dj.get("Type"), "count": dj.get("Count"),
                "playlists": [{"name": p.get("Name"), "type": p.get("Type"),
                               "keytype": p.get("KeyType"), "entries": p.get("Entries"),
                               "keys": [t.get("Key") for t in p.findall("TRACK")]}
                              for p in dj.findall("NODE")]}
               for dj in root.find("PLAYLISTS").find("NODE").findall("NODE")]}
print(json.dumps(out))
)";

// Every track once, its Location decoding to the real path, and each playlist's keys
// naming its tracks in order, for names a careless writer would break: markup characters,
// "#" and "%", non-ASCII letters, blanks, a control character, invalid UTF-8, and a
// Windows path with its drive letter.
TEST(RekordboxXml, AValueHoldingAnotherAttributesNameIsReadAsItself) {
  // A title ending in " Album=" once read as the start of the album.
  const std::vector<CrateTrack> tracks = {
      crateTrack("/l/dj/p/A.mp3", "A.mp3", "A Album=", "B Name=", 61000)};
  const std::vector<CratePlaylistRef> playlists = {{"dj", "p Count=", {0}}};
  const std::string text = rekordboxXmlText(pointersTo(tracks), playlists, PathStyle::posix);
  const std::optional<CrateCollection> back = readRekordboxXml(text, PathStyle::posix);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->tracks.size(), 1u);
  EXPECT_EQ(back->tracks[0].title, "A Album=");
  EXPECT_EQ(back->tracks[0].artists, "B Name=");
  EXPECT_EQ(back->tracks[0].album, tracks[0].album);
  // Writing the collection again also compares what the lines above leave out, such as the path,
  // the kind, the length and the playlist's name.
  EXPECT_EQ(rekordboxXmlText(pointersTo(back->tracks), back->playlists, PathStyle::posix), text);
}

TEST(RekordboxXml, ReadBackByAnXmlParserEveryTrackOnceAtItsRealPath) {
  if (!platform::findProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  // The style is passed in and not taken from the system, so both kinds of path are tried wherever
  // the tests run.
  for (const PathStyle style : {PathStyle::posix, PathStyle::windows}) {
    const bool windows = style == PathStyle::windows;
    SCOPED_TRACE(windows ? "windows" : "posix");
    const std::string base = windows ? R"(D:\Music Lib\playlists\)" : "/home/dj/Music Lib/playlists/";
    const char sep = windows ? '\\' : '/';
    // "A%20B" holds a literal percent sign, which has to be written as %25, or decoding would turn
    // it into a blank. In the third name \x01 ends before the y, as y is no hex digit.
    const std::vector<std::string> names = {"Café ☕ #1 100% - Björk.mp3", "a&b <c> \"d\" 'e'.mp3",
                                            "x\x01y\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBE.wav", "Reggaetón 🔥 - A%20B.mp3"};
    std::vector<CrateTrack> tracks;
    for (const std::string& name : names) {
      tracks.push_back(crateTrack(base + "alex" + sep + "Warm & Co" + sep + name, name,
                                  "T " + name, "A, B", 1000, name.ends_with("wav") ? "wav" : "mp3"));
    }
    // The fifth track has a byte that is not UTF-8, no artist and an unknown length. The loop over
    // the parsed tracks therefore stops before it, and it is checked on its own.
    tracks.push_back(crateTrack(base + "zed" + sep + "z.mp3", "z.mp3", "bad \xff title", "", -1));
    // Tracks 0 and 3 are each in two playlists, yet the collection must still have five entries.
    // The second playlist names them backwards, as keys 4 and 1.
    const std::vector<CratePlaylistRef> playlists = {
        {"alex", "Warm & Co", {0, 1, 2, 3}}, {"alex", "#2 100%", {3, 0}}, {"plumo ☀", "Empty", {}},
        {"zed", "Z", {4}}};

    testing::TempDir dir;
    const std::string file = joinPath({dir.path(), "rekordbox.xml"});
    const std::string text = rekordboxXmlText(pointersTo(tracks), playlists, style);
    ASSERT_TRUE(platform::writeNewFile(file, text));
    // Read back by the program itself (a failed playlist keeps its entries so): written
    // again, it is the same text.
    const std::optional<CrateCollection> back = readRekordboxXml(text, style);
    ASSERT_TRUE(back);
    // This holds even for titles that lose characters: the first write has already dropped or
    // replaced what XML cannot hold, so the second finds nothing left to change.
    EXPECT_EQ(rekordboxXmlText(pointersTo(back->tracks), back->playlists, style), text);
    // With -c, sys.argv[0] is "-c" and the file is sys.argv[1]. A Location of another form trips
    // the script's assert, which ends python3 with an error that the status below shows.
    const platform::ProcessResult parsed = testing::runTool("python3", {"-c", kReadBack, file});
    ASSERT_TRUE(parsed.status) << parsed.err;
    const nlohmann::json out = nlohmann::json::parse(parsed.out);

    EXPECT_EQ(out["root"], "DJ_PLAYLISTS");
    EXPECT_EQ(out["version"], "1.0.0");
    EXPECT_EQ(out["product"], "Tunevane");
    EXPECT_EQ(out["entries"], "5");
    ASSERT_EQ(out["tracks"].size(), 5u);
    for (std::size_t i = 0; i < 4; ++i) {
      const nlohmann::json& track = out["tracks"][i];
      EXPECT_EQ(track["id"], std::to_string(i + 1));
      std::string path = track["path"].get<std::string>();
      if (windows) {
        // The path of a drive's address starts as "/D:/". The slash in front goes and the others
        // turn back into backslashes, which is exact because none of the names holds a slash of
        // its own.
        ASSERT_EQ(path.substr(0, 4), "/D:/");
        path = path.substr(1);
        for (char& c : path) c = c == '/' ? '\\' : c;
      }
      // The path comes back whole even for the third track, whose title loses characters:
      // percent-encoding carries the bytes that XML text cannot.
      EXPECT_EQ(path, tracks[i].path);
      EXPECT_EQ(track["artist"], "A, B");
      EXPECT_EQ(track["album"], "Album & \"Co\" <1>");
      EXPECT_EQ(track["time"], "1");
      EXPECT_EQ(track["kind"], i == 2 ? "WAV File" : "MP3 File");
    }
    EXPECT_EQ(out["tracks"][0]["name"], "T " + names[0]);
    // XML cannot hold the control character nor the non-characters U+FFFF, U+FDD0, U+10FFFE.
    EXPECT_EQ(out["tracks"][2]["name"], "T xy.wav");
    // The byte FF occurs nowhere in valid UTF-8. It is replaced by U+FFFD, the bytes EF BF BD, and
    // not dropped as the control character is.
    EXPECT_EQ(out["tracks"][4]["name"], "bad \xEF\xBF\xBD title");
    EXPECT_EQ(out["tracks"][4]["time"], "0");
    EXPECT_EQ(out["djs"], nlohmann::json::parse(R"([
        {"name": "alex", "type": "0", "count": "2", "playlists": [
          {"name": "Warm & Co", "type": "1", "keytype": "0", "entries": "4",
           "keys": ["1", "2", "3", "4"]},
          {"name": "#2 100%", "type": "1", "keytype": "0", "entries": "2", "keys": ["4", "1"]}]},
        {"name": "plumo ☀", "type": "0", "count": "1", "playlists": [
          {"name": "Empty", "type": "1", "keytype": "0", "entries": "0", "keys": []}]},
        {"name": "zed", "type": "0", "count": "1", "playlists": [
          {"name": "Z", "type": "1", "keytype": "0", "entries": "1", "keys": ["5"]}]}])"));
  }
  // A rekordbox export is the DJ's own, never read as this program's.
  const std::string exported =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DJ_PLAYLISTS Version=\"1.0.0\">\n"
      "  <PRODUCT Name=\"rekordbox\" Version=\"6.8.5\" Company=\"AlphaTheta\"/>\n";
  // The first lines match the program's own up to the PRODUCT name, so that name is what tells the
  // two apart.
  EXPECT_FALSE(isOwnRekordboxXml(exported));
  EXPECT_FALSE(readRekordboxXml(exported));
}

}  // namespace
}  // namespace tunevane
