/*
 * Checks Base64 encoding against known pairs: every padding length, the two digits that are not
 * letters or numbers, and bytes outside plain text.
 */
#include "core/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tunevane {
namespace {

TEST(Base64Test, EncodesTheStandardVectorsWithPadding) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64Encode(plain), encoded) << "input \"" << plain << "\"";
  }
}

TEST(Base64Test, UsesPlusAndSlashAndKeepsHighAndZeroBytes) {
  // The bits of ff fe fd regroup into 63, 63, 59, 61, which are the digits //79.
  EXPECT_EQ(base64Encode("\xff\xfe\xfd"), "//79");
  EXPECT_EQ(base64Encode("\xfb\xef"), "++8=");
  // The length is given because a plain literal would end at its first zero byte.
  EXPECT_EQ(base64Encode(std::string("\0\0\0\0", 4)), "AAAAAA==");
  // A client-credentials pair as it goes into a Basic authorisation header.
  EXPECT_EQ(base64Encode("id:secret"), "aWQ6c2VjcmV0");
}

}  // namespace
}  // namespace tunevane
