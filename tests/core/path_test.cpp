/*
 * Pins down how paths are cleaned, joined and split, and how single names are judged and compared,
 * for POSIX and Windows rules alike. The style is an argument of the path calls, so both sets of
 * rules are tested on whichever platform runs the tests. Most tests walk a table of inputs and
 * print the failing one. cleanPath() sets the normal form that joinPath() also gives, and
 * joinPath() in turn is the yardstick for FolderJoin. The last test is about the cause of an
 * Error, not about paths.
 */
#include "core/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"

namespace tunevane {
namespace {

struct CleanCase {
  PathStyle style;
  const char* in;
  const char* out;
};

TEST(CleanPath, FollowsTheLexicalRules) {
  // A ".." takes away the element before it; with none left it stays in a relative path and
  // vanishes at a root. So "a/../../b" loses "a" to the first ".." and keeps the second, giving
  // "../b", while "/../a" gives "/a". On Windows "a\..\c:\x" would shrink to "c:\x", a path on a
  // drive, so ".\" is put in front to keep it relative.
  const CleanCase cases[] = {
      {PathStyle::posix, "", "."},
      {PathStyle::posix, "a//b///c", "a/b/c"},
      {PathStyle::posix, "./a/./b/.", "a/b"},
      {PathStyle::posix, "a/b/../c", "a/c"},
      {PathStyle::posix, "a/../../b", "../b"},
      {PathStyle::posix, "../../a", "../../a"},
      {PathStyle::posix, "/../a", "/a"},
      {PathStyle::posix, "/a/b/", "/a/b"},
      {PathStyle::posix, "/", "/"},
      {PathStyle::posix, "a\\b", "a\\b"},
      {PathStyle::posix, "/a//b/./c/..", "/a/b"},
      {PathStyle::posix, "/a/.../b.", "/a/.../b."},
      {PathStyle::posix, "/a/b/.", "/a/b"},
      {PathStyle::windows, "C:\\a/b\\\\c\\.", "C:\\a\\b\\c"},
      {PathStyle::windows, "C:\\a\\b..\\c", "C:\\a\\b..\\c"},
      {PathStyle::windows, "c:\\x\\..\\", "c:\\"},
      {PathStyle::windows, "C:\\Users\\dj\\..\\x", "C:\\Users\\x"},
      {PathStyle::windows, "C:/Users//dj/./Music", "C:\\Users\\dj\\Music"},
      {PathStyle::windows, "C:", "C:."},
      {PathStyle::windows, "C:\\..", "C:\\"},
      {PathStyle::windows, "\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {PathStyle::windows, "\\\\server\\share", "\\\\server\\share"},
      {PathStyle::windows, "a\\..\\c:\\x", ".\\c:\\x"},
      {PathStyle::windows, ".\\c:", ".\\c:"},
      {PathStyle::windows, "a\\..", "."},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(cleanPath(c.in, c.style), c.out) << c.in;
  }
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(joinPath({"/base", "DJ", "Deep-House"}, PathStyle::posix), "/base/DJ/Deep-House");
  EXPECT_EQ(joinPath({"C:\\lib", "DJ", "x.mp3"}, PathStyle::windows), "C:\\lib\\DJ\\x.mp3");
  // An empty first element must not leave a separator behind: "/a/b" would be a rooted path
  // instead of a relative one.
  EXPECT_EQ(joinPath({"", "a", "", "b"}, PathStyle::posix), "a/b");
  // With nothing to join the result stays empty, unlike cleanPath(""), which gives ".".
  EXPECT_EQ(joinPath({"", ""}, PathStyle::posix), "");
  EXPECT_EQ(joinPath({"/base", "DJ", ".."}, PathStyle::posix), "/base");
  EXPECT_EQ(joinPath({"/base", "Beyoncé", "東京"}, PathStyle::posix), "/base/Beyoncé/東京");
}

// Whatever the folder and the name, a folder join gives joinPath's text: the quick join
// is taken only where it is the same.
TEST(FolderJoin, GivesJoinPathsTextForEveryFolderAndName) {
  // Mixes names that can simply be appended with names that change the joined text: ".." removes
  // the folder's last element, and "a/b" under Windows rules gets its separator turned. The length
  // 8 keeps the zero byte and the four letters after it, which a plain literal would cut off.
  const std::vector<std::string> names = {
      "Track 1 - Artist.mp3", "x", ".", "..", "", "a/b", "a\\b", "..mp3", "CON.mp3", "end.",
      "Beyoncé.mp3", std::string("nul\0byte", 8), "/rooted", "C:drive"};
  const struct {
    PathStyle style;
    std::vector<std::string> folders;
  } tables[] = {
      {PathStyle::posix,
       {"/music/DJ/Set-1", "/", "", "relative/DJ", "/music//DJ", "/music/./DJ", "/music/DJ/",
        "/music/../DJ", ".", "/a/.hidden", "/a/..b"}},
      {PathStyle::windows,
       {"C:\\Music\\DJ", "C:\\", "C:", "", "C:/Music/DJ", "\\\\server\\share\\DJ",
        "C:\\Music\\.\\DJ", "C:\\Music\\DJ\\", "relative\\DJ", "C:\\a\\..b"}},
  };
  for (const auto& table : tables) {
    for (const std::string& folder : table.folders) {
      // One join object serves all names of its folder, so a call must leave nothing behind that
      // alters the next result.
      const FolderJoin join(folder, table.style);
      for (const std::string& name : names) {
        EXPECT_EQ(join(name), joinPath({folder, name}, table.style))
            << "folder \"" << folder << "\" name \"" << name << "\"";
      }
    }
  }
}

TEST(ParentPath, DropsTheLastElement) {
  EXPECT_EQ(parentPath("/usr/bin/yt-dlp", PathStyle::posix), "/usr/bin");
  // A bare name has no folder part, and its parent is the current folder, not an empty path.
  EXPECT_EQ(parentPath("yt-dlp", PathStyle::posix), ".");
  EXPECT_EQ(parentPath("C:\\tools\\yt-dlp.exe", PathStyle::windows), "C:\\tools");
}

TEST(PlainPathElement, RejectsAnythingThatLeavesItsFolder) {
  // Both separators are refused in both styles, although cleanPath() treats a backslash as an
  // ordinary character under POSIX rules.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/", "\\"}) {
    EXPECT_FALSE(isPlainPathElement(bad, PathStyle::posix)) << bad;
    EXPECT_FALSE(isPlainPathElement(bad, PathStyle::windows)) << bad;
  }
  // Device names are refused in any case and also before an extension: "nul.tar.gz" is judged by
  // "nul", and "AUX .txt" by "AUX" once the blank is dropped. The superscript digits U+00B9 and
  // U+00B3 count as port digits just as "1" and "3" do.
  for (const char* windowsOnly : {"C:", "a:b", "a?", "a*", "a|b", "a<b", "a>b", "a\"b", "dj.",
                                  "dj ", "a\tb", "CON", "con", "Prn", "aux", "NUL.mp3",
                                  "nul.tar.gz", "AUX .txt", "COM1", "com9", "LPT1.x", "Lpt5",
                                  "COM0", "LPT\xC2\xB9", "com\xC2\xB3.txt"}) {
    EXPECT_TRUE(isPlainPathElement(windowsOnly, PathStyle::posix)) << windowsOnly;
    EXPECT_FALSE(isPlainPathElement(windowsOnly, PathStyle::windows)) << windowsOnly;
  }
  // Near misses that a looser check would refuse: "COM10" has a digit too many, "LPT" has none,
  // and ".con" has nothing before its first dot. The last literal is split because a hex escape
  // would otherwise swallow the "0" after it.
  for (const char* good : {"plumo", "DJ Name", "Beyoncé", "...x", " lead", "CONSOLE", "Connie",
                           "NULL", "COM10", "LPT", "COMX", "xCON", ".con", "con-fused",
                           "LPT\xC2\xB9" "0"}) {
    EXPECT_TRUE(isPlainPathElement(good, PathStyle::posix)) << good;
    EXPECT_TRUE(isPlainPathElement(good, PathStyle::windows)) << good;
  }
}

// Two names address one entry exactly when their keys are equal.
TEST(EntryNameKey, WindowsIgnoresCaseAndTrailingDotsAndBlanksPosixNothing) {
  struct Case {
    const char* a;
    const char* b;
    bool sameOnWindows;
  };
  const Case cases[] = {
      {"Deep-House", "deep-house", true},
      {"Vibes...", "Vibes", true},
      {"Vibes. . ", "VIBES", true},
      {"Caf\xC3\xA9", "CAF\xC3\x89", true},            // é / É
      {"\xD0\x94\xD0\xB6", "\xD0\xB4\xD0\x96", true},  // Cyrillic Дж / дЖ
      {"\xC3\xBF", "\xC5\xB8", true},                    // ÿ / Ÿ, far apart in the table
      {"\xC4\x81", "\xC4\x80", true},                    // ā / Ā, pairs in turn
      {"Stra\xC3\x9F" "e", "STRASSE", false},             // ß has no one-letter upper case
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},  // beyond the BMP: as it is
      {"Vibes", "Vibes2", false},
      {".hidden", "hidden", false},                       // leading dots stay
      {"a b", "ab", false},
      {"x\xFF.", "X\xFF", true},                          // a stray byte stays as it is
  };
  for (const Case& c : cases) {
    // Comparing the two keys rather than fixed texts tests both directions: names that must meet
    // and names that must stay apart.
    EXPECT_EQ(entryNameKey(c.a, PathStyle::windows) == entryNameKey(c.b, PathStyle::windows),
              c.sameOnWindows)
        << c.a << " / " << c.b;
    EXPECT_EQ(entryNameKey(c.a, PathStyle::posix), c.a);
  }
  EXPECT_EQ(entryNameKey("Mix. ", PathStyle::windows), "MIX");
  // A name made up of dots alone loses all of them, so its key is empty and equals that of every
  // other such name.
  EXPECT_EQ(entryNameKey("...", PathStyle::windows), "");
}

TEST(StoredElementName, WindowsDropsTrailingDotsAndBlanksPosixKeepsThem) {
  struct Case {
    const char* name;
    const char* windows;
  };
  // Only the end of the name is cut, in any mix of dots and blanks; unlike entryNameKey(), the
  // case of the letters is kept.
  const Case cases[] = {{"Vibes...", "Vibes"}, {"Vibes. .", "Vibes"}, {"V.i.b.e.s", "V.i.b.e.s"},
                        {"...", ""},           {"Café..", "Café"}};
  for (const Case& c : cases) {
    EXPECT_EQ(storedElementName(c.name, PathStyle::windows), c.windows) << c.name;
    EXPECT_EQ(storedElementName(c.name, PathStyle::posix), c.name) << c.name;
  }
}

TEST(ErrorValue, KeepsItsCause) {
  Error cause("exit status 2", ErrorKind::missing);
  // No kind is given to the wrapping error, yet it must answer to the cause's ErrorKind::missing
  // below.
  Error wrapped = Error::wrap("failed to execute yt-dlp: ", cause);
  EXPECT_EQ(wrapped.message(), "failed to execute yt-dlp: exit status 2");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "exit status 2");
  EXPECT_TRUE(wrapped.is(ErrorKind::missing));
  EXPECT_FALSE(Error("x").is(ErrorKind::missing));
}

}  // namespace
}  // namespace tunevane
