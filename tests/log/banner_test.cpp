#include "log/banner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/text_lines.h"

namespace tunevane {
namespace {

using testing::splitLines;

TEST(BannerTest, LaysOutTheLetteringAndTheClosingLines) {
  const std::vector<std::string> lines = splitLines(kBanner);
  ASSERT_EQ(lines.size(), 10u);

  EXPECT_EQ(lines[0], "") << "the banner starts with a line break";

  // Six lettering lines: one leading tab (two for the lowest strokes), then strokes only,
  // all padded to one width.
  size_t width = 0;
  for (size_t i = 1; i <= 6; ++i) {
    const std::string indent = i == 6 ? "\t\t" : "\t";
    ASSERT_TRUE(lines[i].starts_with(indent)) << "line " << i;
    const std::string lettering = lines[i].substr(indent.size());
    EXPECT_NE(lettering[0], '\t') << "line " << i << " has too many tabs";
    EXPECT_EQ(lettering.find_first_not_of(" _|/\\()<>"), std::string::npos)
        << "line " << i << ": " << lettering;
    if (i == 1) width = lettering.size();
    EXPECT_EQ(lettering.size(), width) << "line " << i;
  }
  EXPECT_EQ(width, 54u);
  EXPECT_EQ(lines[1].back(), ' ') << "lettering lines keep their padding";
  EXPECT_EQ(lines[6].back(), ' ');

  EXPECT_EQ(lines[7], "\t\t\t\t");
  EXPECT_EQ(lines[8], "\tNOW ON WINDOWS" + std::string(17, '!'));
  // The last line ends without a break: ShowBanner adds it.
  EXPECT_EQ(lines[9], " \t");
  EXPECT_NE(kBanner.back(), '\n');
}

}  // namespace
}  // namespace tunevane
