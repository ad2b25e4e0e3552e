#include "platform/library_lock.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <thread>

#include "core/path.h"
#include "platform/fs.h"
#include "support/temp_dir.h"

namespace tunevane::platform {
namespace {

using testing::TempDir;

// Whether another holder (a thread of its own, which a Windows mutex tells apart from the
// owner) is refused the lock of `dir` right now.
bool heldForOthers(const std::string& dir) {
  bool held = false;
  std::thread other([&] {
    Result<std::unique_ptr<LibraryLock>> lock = lockLibrary(dir);
    held = !lock && lock.error().is(ErrorKind::held);
  });
  other.join();
  return held;
}

TEST(LibraryLock, OneHolderAtATimeAndReleasedWithTheLock) {
  TempDir tmp;
  const std::string library = joinPath({tmp.path(), "playlists"});
  const std::string other = joinPath({tmp.path(), "other"});
  ASSERT_TRUE(createDirectories(library));
  ASSERT_TRUE(createDirectories(other));

  Result<std::unique_ptr<LibraryLock>> first = lockLibrary(library);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(heldForOthers(library));
  // The same folder spelled another way takes the same lock.
  EXPECT_TRUE(heldForOthers(library + "/"));
  EXPECT_TRUE(heldForOthers(joinPath({library, "..", "playlists"})));
  if (nativePathStyle() == PathStyle::windows) {
    std::string upper = library;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(heldForOthers(upper));
  }
  // Another library is free.
  EXPECT_FALSE(heldForOthers(other));

  first->reset();
  EXPECT_FALSE(heldForOthers(library));
}

}  // namespace
}  // namespace tunevane::platform
