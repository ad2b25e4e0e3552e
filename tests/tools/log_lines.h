// Captured log lines without their time part: "INF message fields".
#pragma once

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace tunevane::testing {

inline std::vector<std::string> untimedLines(const CapturedLog& log) {
  std::vector<std::string> lines;
  for (std::string line : log.lines()) {
    line.erase(0, line.find(' ') + 1);
    if (line.ends_with('\n')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

}  // namespace tunevane::testing
