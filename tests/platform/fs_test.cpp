#include "platform/fs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs_match.h"
#include "support/links.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TempDir;
using testing::readFile;
using testing::writeFile;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const DirEntry& entry : entries) out.push_back(entry.name);
  return out;
}

EntryKind kindIn(const std::vector<DirEntry>& entries, const std::string& name) {
  for (const DirEntry& entry : entries) {
    if (entry.name == name) return entry.kind;
  }
  ADD_FAILURE() << name << " not listed";
  return EntryKind::other;
}

TEST(MatchWildcard, StarIsTheOnlySpecialCharacter) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.webm", "Intro.webm", true},
      {"*.webm", ".webm", true},
      {"*.webm", "Intro.WEBM", false},
      {"*.webm", "Intro.webm.txt", false},
      {"*.part", "Next.mp3.part", true},
      {"*.m4a", "Song.M4A", false},
      {"*", "", true},
      {"", "", true},
      {"", "a", false},
      {"**", "abc", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"*ab", "aab", true},
      {"[ab].mp3", "[ab].mp3", true},
      {"[ab].mp3", "a.mp3", false},
      {"?.mp3", "a.mp3", false},
      {"?.mp3", "?.mp3", true},
      {"a\\*", "a\\xyz", true},
      {"Beyonc\xc3\xa9*", "Beyonc\xc3\xa9 - Halo.mp3", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST(FileSystem, NonAsciiNamesSurviveCreateListStatAndDelete) {
  TempDir tmp;
  const std::vector<std::string> wanted = {
      "Beyonc\xc3\xa9",              // Beyoncé
      "\xe6\x9d\xb1\xe4\xba\xac",    // 東京
      "mix \xf0\x9f\x8e\xa7 2024",  // an emoji outside the basic plane
  };
  for (const std::string& name : wanted) {
    const std::string dir = joinPath({tmp.path(), name, name});
    ASSERT_TRUE(createDirectories(dir)) << name;
    writeFile(joinPath({dir, name + ".mp3"}), "audio");
    EXPECT_EQ(readFile(joinPath({dir, name + ".mp3"})), "audio");
    EXPECT_EQ(statPath(dir), EntryKind::directory);
    EXPECT_EQ(statPath(joinPath({dir, name + ".mp3"})), EntryKind::file);
    auto inner = listDirectory(dir);
    ASSERT_TRUE(inner) << inner.error().message();
    EXPECT_THAT(names(*inner), ElementsAre(name + ".mp3"));
    auto matched = matchInFolder(dir, "*.mp3");
    ASSERT_TRUE(matched);
    EXPECT_THAT(*matched, ElementsAre(name + ".mp3"));
  }
  auto listed = listDirectory(tmp.path());
  ASSERT_TRUE(listed);
  // Byte order of the UTF-8 forms: 'B' (0x42) < 'm' (0x6d) < 0xe6.
  EXPECT_THAT(names(*listed), ElementsAre(wanted[0], wanted[2], wanted[1]));

  for (const std::string& name : wanted) {
    const std::string dir = joinPath({tmp.path(), name, name});
    EXPECT_TRUE(removeFile(joinPath({dir, name + ".mp3"})));
    EXPECT_TRUE(removeFile(dir));
    EXPECT_TRUE(removeTree(joinPath({tmp.path(), name})));
    EXPECT_TRUE(statPath(joinPath({tmp.path(), name})).error().is(ErrorKind::missing));
  }
  auto empty = listDirectory(tmp.path());
  ASSERT_TRUE(empty);
  EXPECT_THAT(*empty, IsEmpty());
}

TEST(FileSystem, PathsLongerThanTheClassicLimitWork) {
  TempDir tmp;
  const std::string element(60, 'x');
  std::string deep = tmp.path();
  for (int i = 0; i < 6; ++i) deep = joinPath({deep, element + std::to_string(i)});
  ASSERT_GT(deep.size(), 300u);

  ASSERT_TRUE(createDirectories(joinPath({deep, "leaf"})));
  EXPECT_EQ(statPath(deep), EntryKind::directory);
  auto listed = listDirectory(deep);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_THAT(names(*listed), ElementsAre("leaf"));
  auto matched = matchInFolder(deep, "l*f");
  ASSERT_TRUE(matched) << matched.error().message();
  EXPECT_THAT(*matched, ElementsAre("leaf"));
  EXPECT_TRUE(removeFile(joinPath({deep, "leaf"})));
  EXPECT_TRUE(statPath(joinPath({deep, "leaf"})).error().is(ErrorKind::missing));

  ASSERT_TRUE(createDirectories(joinPath({deep, "again", "and again"})));
  // Forward slashes are accepted on every platform.
  EXPECT_EQ(statPath(deep + "/again/and again"), EntryKind::directory);
  const std::string top = joinPath({tmp.path(), element + "0"});
  EXPECT_TRUE(removeTree(top));
  EXPECT_TRUE(statPath(top).error().is(ErrorKind::missing));
  // The system's own number stays beside its text (ENOENT, ERROR_PATH_NOT_FOUND, ...).
  EXPECT_NE(statPath(top).error().systemCode().value_or(0), 0);
}

// Windows drops the dots and blanks that end a path element; every call here resolves a
// path that way, so a folder named "Vibes..." is the folder "Vibes" that Explorer and
// every other program find. An element of dots and blanks alone is refused instead of
// vanishing into its parent. POSIX takes every name as it is.
TEST(FileSystem, ElementsEndingInDotsOrBlanksResolveAsTheSystemDoes) {
  const bool windows = nativePathStyle() == PathStyle::windows;
  TempDir tmp;
  const std::string dj = joinPath({tmp.path(), "dj"});
  ASSERT_TRUE(createDirectories(joinPath({dj, "Vibes...", "deeper. ."})));
  ASSERT_TRUE(createDirectories(joinPath({dj, "Vibes", "deeper"})));  // the same one on Windows
  writeFile(joinPath({dj, "Vibes", "deeper", "t.mp3"}), "audio");
  const std::vector<std::string> expectedNames =
      windows ? std::vector<std::string>{"Vibes"} : std::vector<std::string>{"Vibes", "Vibes..."};
  EXPECT_EQ(names(*listDirectory(dj)), expectedNames);
  EXPECT_EQ(statPath(joinPath({dj, "Vibes...", "deeper. .", "t.mp3"})).value_or(EntryKind::other),
            windows ? EntryKind::file : EntryKind::other);

  for (const char* vanishing : {"...", " ", ". ."}) {
    const std::string path = joinPath({dj, vanishing});
    if (windows) {
      Status removed = removeTree(path);
      ASSERT_FALSE(removed) << vanishing;
      EXPECT_EQ(removed.error().kind(), ErrorKind::other) << removed.error().message();
      EXPECT_FALSE(createDirectories(joinPath({path, "x"})));
      EXPECT_FALSE(statPath(path));
    } else {
      EXPECT_TRUE(createDirectories(path));
      EXPECT_TRUE(removeTree(path));
    }
  }
  EXPECT_EQ(readFile(joinPath({dj, "Vibes", "deeper", "t.mp3"})), "audio");
  EXPECT_EQ(names(*listDirectory(dj)), expectedNames);
}

TEST(FileSystem, ListingIsInByteOrderWithEachEntrysKind) {
  TempDir tmp;
  for (const char* name : {"b.mp3", "Z.mp3", "a.mp3", "_x", "\xc3\xa4.mp3", "10", "9"}) {
    writeFile(joinPath({tmp.path(), name}), "x");
  }
  ASSERT_TRUE(createDirectories(joinPath({tmp.path(), "c dir"})));
  auto listed = listDirectory(tmp.path());
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_THAT(names(*listed),
              ElementsAre("10", "9", "Z.mp3", "_x", "a.mp3", "b.mp3", "c dir", "\xc3\xa4.mp3"));
  EXPECT_EQ(kindIn(*listed, "c dir"), EntryKind::directory);
  EXPECT_EQ(kindIn(*listed, "a.mp3"), EntryKind::file);
}

// A folder with a link to a folder outside it and a link to a file outside it.
class LinkTree : public ::testing::Test {
 protected:
  void SetUp() override {
    outside_ = joinPath({tmp_.path(), "music"});
    tree_ = joinPath({tmp_.path(), "playlist"});
    ASSERT_TRUE(createDirectories(joinPath({outside_, "album"})));
    writeFile(joinPath({outside_, "album", "track.mp3"}), "keep me");
    writeFile(joinPath({outside_, "single.mp3"}), "keep me too");
    ASSERT_TRUE(createDirectories(joinPath({tree_, "sub"})));
    writeFile(joinPath({tree_, "sub", "old.mp3"}), "old");
    if (std::string why = testing::makeDirectoryLink(outside_, joinPath({tree_, "dirlink"}));
        !why.empty()) {
      GTEST_SKIP() << "no directory links here: " << why;
    }
    fileLink_ = testing::makeFileLink(joinPath({outside_, "single.mp3"}),
                                      joinPath({tree_, "sub", "filelink.mp3"}))
                    .empty();
  }

  void expectOutsideUntouched() {
    EXPECT_EQ(readFile(joinPath({outside_, "album", "track.mp3"})), "keep me");
    EXPECT_EQ(readFile(joinPath({outside_, "single.mp3"})), "keep me too");
  }

  TempDir tmp_;
  std::string outside_;
  std::string tree_;
  bool fileLink_ = false;
};

TEST_F(LinkTree, LinksAreListedAsLinksAndStatFollowsThem) {
  auto listed = listDirectory(tree_);
  ASSERT_TRUE(listed);
  EXPECT_EQ(kindIn(*listed, "dirlink"), EntryKind::link);
  EXPECT_EQ(kindIn(*listed, "sub"), EntryKind::directory);
  EXPECT_EQ(statPath(joinPath({tree_, "dirlink"})), EntryKind::directory);
  EXPECT_EQ(statPath(joinPath({tree_, "dirlink", "single.mp3"})), EntryKind::file);
  if (fileLink_) {
    auto sub = listDirectory(joinPath({tree_, "sub"}));
    ASSERT_TRUE(sub);
    EXPECT_EQ(kindIn(*sub, "filelink.mp3"), EntryKind::link);
    EXPECT_EQ(statPath(joinPath({tree_, "sub", "filelink.mp3"})), EntryKind::file);
  }
}

// A folder held open answers each query as the full path does, in the same words, also
// for what is not a plain name in it, what is missing, refused or a link.
TEST_F(LinkTree, FolderStatusAnswersAsTheFullPathDoes) {
  const std::string sub = joinPath({tree_, "sub"});
  const std::string paths[] = {
      joinPath({sub, "old.mp3"}), joinPath({sub, "filelink.mp3"}), joinPath({tree_, "sub"}),
      joinPath({tree_, "dirlink"}), joinPath({sub, "missing.mp3"}),
      joinPath({sub, std::string(300, 'n') + ".mp3"}), joinPath({tree_, "dirlink", "single.mp3"}),
      sub + "x/old.mp3", joinPath({outside_, "single.mp3"}), sub, std::string("nul\0.mp3", 8),
      sub + std::string("/old.mp3\0x", 10), joinPath({sub, "missing", "x.mp3"})};
  const auto same = [](const Result<EntryKind>& a, const Result<EntryKind>& b) {
    if (a && b) return *a == *b;
    return !a && !b && a.error().kind() == b.error().kind() &&
           a.error().message() == b.error().message();
  };
  for (const std::string& folder : {sub, tree_, joinPath({tree_, "gone"})}) {
    const FolderStatus held(folder);
    for (const std::string& path : paths) {
      EXPECT_TRUE(same(held.stat(path), statPath(path))) << folder << " / " << path;
    }
  }
  // An entry made after the folder was opened is seen.
  const FolderStatus held(sub);
  writeFile(joinPath({sub, "new.mp3"}), "new");
  EXPECT_EQ(held.stat(joinPath({sub, "new.mp3"})), EntryKind::file);
}

TEST_F(LinkTree, RemoveTreeRemovesLinksWithoutFollowingThem) {
  ASSERT_TRUE(removeTree(tree_));
  EXPECT_TRUE(statPath(tree_).error().is(ErrorKind::missing));
  expectOutsideUntouched();
}

TEST_F(LinkTree, RemovingALinkItselfLeavesItsTarget) {
  const std::string link = joinPath({tree_, "dirlink"});
  ASSERT_TRUE(removeTree(link));
  EXPECT_TRUE(statPath(link).error().is(ErrorKind::missing));
  expectOutsideUntouched();
  // A trailing separator must not turn the link into the folder it points to.
  ASSERT_TRUE(testing::makeDirectoryLink(outside_, link).empty());
  ASSERT_TRUE(removeTree(link + "/"));
  EXPECT_TRUE(statPath(link).error().is(ErrorKind::missing));
  expectOutsideUntouched();
  ASSERT_TRUE(testing::makeDirectoryLink(outside_, link).empty());
  ASSERT_TRUE(removeFile(link));
  expectOutsideUntouched();
  if (fileLink_) {
    ASSERT_TRUE(removeFile(joinPath({tree_, "sub", "filelink.mp3"})));
    expectOutsideUntouched();
  }
}

TEST(FileSystem, MissingIsToldApartFromOtherErrors) {
  TempDir tmp;
  const std::string file = joinPath({tmp.path(), "file.mp3"});
  writeFile(file, "x");

  // Missing: the entry, a parent, or a "parent" that is a file.
  for (const std::string& path : {joinPath({tmp.path(), "nope.mp3"}),
                                  joinPath({tmp.path(), "nope", "x.mp3"}),
                                  joinPath({file, "x.mp3"})}) {
    auto status = statPath(path);
    ASSERT_FALSE(status) << path;
    EXPECT_EQ(status.error().kind(), ErrorKind::missing) << status.error().message();
    EXPECT_THAT(status.error().message(), ::testing::HasSubstr(path));
    auto listed = listDirectory(path);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), ErrorKind::missing) << listed.error().message();
    auto removed = removeFile(path);
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().kind(), ErrorKind::missing) << removed.error().message();
    EXPECT_TRUE(removeTree(path)) << "removing what is not there succeeds";
    auto matched = matchInFolder(path, "*");
    ASSERT_TRUE(matched) << "a missing folder has no matches";
    EXPECT_THAT(*matched, IsEmpty());
  }

  // A name the file system refuses is an error, but not a missing entry.
  const std::string invalid =
      joinPath({tmp.path(), nativePathStyle() == PathStyle::windows ? std::string("a<b>c")
                                                                      : std::string(300, 'n')});
  auto status = statPath(invalid);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().kind(), ErrorKind::other) << status.error().message();
  auto matched = matchInFolder(invalid, "*");
  EXPECT_FALSE(matched) << "a folder that cannot be listed is an error";

  // A non-empty directory is not a file.
  ASSERT_TRUE(createDirectories(joinPath({tmp.path(), "full"})));
  writeFile(joinPath({tmp.path(), "full", "a"}), "x");
  auto removed = removeFile(joinPath({tmp.path(), "full"}));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::other) << removed.error().message();
}

// Every system call would end the path at the NUL and act on "Mix", another playlist's
// folder: no operation may reach the system with such a path.
TEST(FileSystem, APathHoldingANulByteIsRefusedByEveryOperation) {
  TempDir tmp;
  const std::string mix = joinPath({tmp.path(), "Mix"});
  ASSERT_TRUE(createDirectories(mix));
  writeFile(joinPath({mix, "Track.mp3"}), "audio");
  const std::string cut = mix + std::string("\0x", 2);
  const std::string inside = joinPath({cut, "t.part"});

  std::vector<Error> errors;
  auto note = [&](const auto& result) {
    ASSERT_FALSE(result);
    errors.push_back(result.error());
  };
  note(statPath(cut));
  note(statPath(inside));
  note(createDirectories(inside));
  note(listDirectory(cut));
  note(matchInFolder(cut, "*.part"));
  note(removeFile(cut));
  note(removeTree(cut));
  note(removeTree(inside));
  note(replaceFile(joinPath({mix, "Track.mp3"}), inside));
  note(replaceFile(inside, joinPath({mix, "Other.mp3"})));
  // Cut at the NUL, this names a new file in "Mix" (the cover written for tagging).
  note(writeNewFile(joinPath({mix, "c.jpg"}) + std::string("\0.txt", 5), "cover"));
  note(fileSize(joinPath({mix, "Track.mp3"}) + std::string("\0x", 2)));
  note(absolutePathOf(std::string("Mix\0x", 5)));
  for (const Error& error : errors) {
    EXPECT_FALSE(error.is(ErrorKind::missing)) << error.message();
    EXPECT_THAT(error.message(), ::testing::HasSubstr("path holds a NUL byte"));
    EXPECT_EQ(error.message().find('\0'), std::string::npos) << "shown as \\0";
  }
  EXPECT_EQ(readFile(joinPath({mix, "Track.mp3"})), "audio");
  EXPECT_THAT(names(*listDirectory(mix)), ElementsAre("Track.mp3"));
}

TEST(FileSystem, CreateDirectoriesMakesParentsAndRefusesAFileInTheWay) {
  TempDir tmp;
  const std::string deep = joinPath({tmp.path(), "dj", "playlist", "extra"});
  ASSERT_TRUE(createDirectories(deep));
  EXPECT_EQ(statPath(deep), EntryKind::directory);
  EXPECT_TRUE(createDirectories(deep)) << "an existing directory is success";
  EXPECT_TRUE(createDirectories(deep + "/")) << "a trailing separator changes nothing";

  const std::string file = joinPath({tmp.path(), "dj", "file"});
  writeFile(file, "x");
  for (const std::string& path : {file, joinPath({file, "below"})}) {
    auto made = createDirectories(path);
    ASSERT_FALSE(made) << path;
    EXPECT_EQ(made.error().kind(), ErrorKind::other) << made.error().message();
  }
  EXPECT_EQ(readFile(file), "x");
}

TEST(FileSystem, ConcurrentCreateDirectoriesOfOnePathAllSucceed) {
  for (int round = 0; round < 5; ++round) {
    TempDir tmp;
    const std::string deep = joinPath({tmp.path(), "a", "b", "c", "d", "e"});
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) {
      threads.emplace_back([&] {
        while (!go.load()) std::this_thread::yield();
        if (!createDirectories(deep)) ++failures;
      });
    }
    go = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(statPath(deep), EntryKind::directory);
  }
}

TEST(MatchInFolder, TakesTheFolderLiterallyAndMatchesEveryKind) {
  TempDir tmp;
  // Neighbours that the folder names would match if they were patterns themselves.
  for (const char* neighbour : {"Mix L", "aXb"}) {
    ASSERT_TRUE(createDirectories(joinPath({tmp.path(), neighbour})));
    writeFile(joinPath({tmp.path(), neighbour, "Other.webm"}), "x");
  }
  std::vector<std::string> folders = {"Mix [Live]", "Mix [", "x]y"};
  if (nativePathStyle() == PathStyle::posix) folders.push_back("a*b");  // Windows refuses '*'
  for (const std::string& folderName : folders) {
    const std::string folder = joinPath({tmp.path(), folderName});
    ASSERT_TRUE(createDirectories(folder));
    for (const char* name : {"Intro.webm", "Outro.WEBM", "Next.mp3.part", "Song.M4A", "a.m4a"}) {
      writeFile(joinPath({folder, name}), "x");
    }
    ASSERT_TRUE(createDirectories(joinPath({folder, "Extra.part", "inside"})));

    struct Case {
      const char* pattern;
      std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"*.webm", {"Intro.webm"}},
        {"*.part", {"Extra.part", "Next.mp3.part"}},
        {"*.m4a", {"a.m4a"}},
        {"*.mp3", {}},
        {"*", {"Extra.part", "Intro.webm", "Next.mp3.part", "Outro.WEBM", "Song.M4A", "a.m4a"}},
        {"*.WEBM", {"Outro.WEBM"}},
    };
    for (const Case& c : cases) {
      auto matched = matchInFolder(folder, c.pattern);
      ASSERT_TRUE(matched) << folderName << ": " << matched.error().message();
      EXPECT_EQ(*matched, c.expected) << folderName << " / " << c.pattern;
    }
  }
}

TEST(FileSystem, HomeDirectoryComesFromTheEnvironment) {
  const char* variable = nativePathStyle() == PathStyle::windows ? "USERPROFILE" : "HOME";
  const std::optional<std::string> saved = getEnv(variable);
  ASSERT_TRUE(setEnv(variable, "/somewhere/home"));
  EXPECT_EQ(homeDirectory(), "/somewhere/home");
  ASSERT_TRUE(setEnv(variable, ""));
  EXPECT_EQ(homeDirectory(), std::nullopt);
  ASSERT_TRUE(setEnv(variable, saved.value_or("")));
}

TEST(FileSystem, ExecutablePathNamesThisProgram) {
  const std::optional<std::string> exe = executablePath();
  ASSERT_TRUE(exe);
  EXPECT_EQ(statPath(*exe), EntryKind::file);
  EXPECT_THAT(*exe, ::testing::HasSubstr("platform_tests"));
}

}  // namespace
}  // namespace tunevane::platform
