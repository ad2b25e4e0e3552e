// The program's application manifest, read from the built executable.
#include "platform/windows_support.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path.h"
#include "support/child_process.h"

namespace tunevane {
namespace {

TEST(ProgramManifest, DeclaresWindows10And11AndLongPaths) {
  // The program is expected in the same folder as this test's executable.
  const std::string program =
      joinPath({parentPath(testing::ownExecutablePath()), TUNEVANE_UNDER_TEST_NAME});
  // Loaded as a data file, the image is mapped for its resources only and none of the program's
  // code runs.
  HMODULE image =
      LoadLibraryExW(platform::win32::widen(program).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(image, nullptr) << program;
  // Type 24 (RT_MANIFEST), ID 1: the manifest the loader reads for a program.
  HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  std::string manifest;
  // A step that finds nothing leaves the string empty, which the assertion below reports.
  if (found != nullptr) {
    const void* data = LockResource(LoadResource(image, found));
    if (data != nullptr) manifest.assign(static_cast<const char*>(data), SizeofResource(image, found));
  }
  // The bytes were copied above because the resource pointer is valid only while the image is
  // loaded. Freeing it before the assertions releases it even when one of them ends the test.
  FreeLibrary(image);
  ASSERT_FALSE(manifest.empty()) << "no manifest in " << program;
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"),
            std::string::npos);
  EXPECT_NE(manifest.find(
                "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                "true</longPathAware>"),
            std::string::npos);
}

}  // namespace
}  // namespace tunevane
