#include "core/path.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace tunevane {
namespace {

struct CleanCase {
  PathStyle style;
  const char* in;
  const char* out;
};

TEST(CleanPath, FollowsTheLexicalRules) {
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
      {PathStyle::windows, "C:\\Users\\dj\\..\\x", "C:\\Users\\x"},
      {PathStyle::windows, "C:/Users//dj/./Music", "C:\\Users\\dj\\Music"},
      {PathStyle::windows, "C:", "C:."},
      {PathStyle::windows, "C:\\..", "C:\\"},
      {PathStyle::windows, "\\\\server\\share\\a\\..\\b", "\\\\server\\share\\b"},
      {PathStyle::windows, "a\\..", "."},
  };
  for (const CleanCase& c : cases) {
    EXPECT_EQ(cleanPath(c.in, c.style), c.out) << c.in;
  }
}

TEST(JoinPath, SkipsEmptyElementsAndCleans) {
  EXPECT_EQ(joinPath({"/base", "DJ", "Deep-House"}, PathStyle::posix), "/base/DJ/Deep-House");
  EXPECT_EQ(joinPath({"C:\\lib", "DJ", "x.mp3"}, PathStyle::windows), "C:\\lib\\DJ\\x.mp3");
  EXPECT_EQ(joinPath({"", "a", "", "b"}, PathStyle::posix), "a/b");
  EXPECT_EQ(joinPath({"", ""}, PathStyle::posix), "");
  EXPECT_EQ(joinPath({"/base", "DJ", ".."}, PathStyle::posix), "/base");
  EXPECT_EQ(joinPath({"/base", "Beyoncé", "東京"}, PathStyle::posix), "/base/Beyoncé/東京");
}

TEST(ParentPath, DropsTheLastElement) {
  EXPECT_EQ(parentPath("/usr/bin/yt-dlp", PathStyle::posix), "/usr/bin");
  EXPECT_EQ(parentPath("yt-dlp", PathStyle::posix), ".");
  EXPECT_EQ(parentPath("C:\\tools\\yt-dlp.exe", PathStyle::windows), "C:\\tools");
}

TEST(PlainPathElement, RejectsAnythingThatLeavesItsFolder) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/", "\\"}) {
    EXPECT_FALSE(isPlainPathElement(bad, PathStyle::posix)) << bad;
    EXPECT_FALSE(isPlainPathElement(bad, PathStyle::windows)) << bad;
  }
  for (const char* windowsOnly : {"C:", "a:b", "a?", "a*", "a|b", "a<b", "a>b", "a\"b", "dj.",
                                  "dj ", "a\tb"}) {
    EXPECT_TRUE(isPlainPathElement(windowsOnly, PathStyle::posix)) << windowsOnly;
    EXPECT_FALSE(isPlainPathElement(windowsOnly, PathStyle::windows)) << windowsOnly;
  }
  for (const char* good : {"plumo", "DJ Name", "Beyoncé", "...x", " lead"}) {
    EXPECT_TRUE(isPlainPathElement(good, PathStyle::posix)) << good;
    EXPECT_TRUE(isPlainPathElement(good, PathStyle::windows)) << good;
  }
}

TEST(ErrorValue, KeepsItsCause) {
  Error cause("exit status 2", ErrorKind::missing);
  Error wrapped = Error::wrap("failed to execute yt-dlp: ", cause);
  EXPECT_EQ(wrapped.message(), "failed to execute yt-dlp: exit status 2");
  ASSERT_NE(wrapped.cause(), nullptr);
  EXPECT_EQ(wrapped.cause()->message(), "exit status 2");
  EXPECT_TRUE(wrapped.is(ErrorKind::missing));
  EXPECT_FALSE(Error("x").is(ErrorKind::missing));
}

}  // namespace
}  // namespace tunevane
