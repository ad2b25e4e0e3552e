// Installs a debug-level appLogger that keeps its lines, without colour, for the life of
// the object. Header-only so that only test programs that log need the console library.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "console/logger.h"
#include "platform/console.h"

namespace tunevane::testing {

// How a console line shows a text field `name=value`, for the names and paths tests use:
// bare when it can be, else quoted with blanks kept and quotes and backslashes escaped.
inline std::string logField(const std::string& name, const std::string& value) {
  bool bare = !value.empty();
  for (unsigned char c : value) bare = bare && c > 0x20 && c < 0x7F && c != '"' && c != '\\';
  if (bare) return name + "=" + value;
  std::string quoted = name + "=\"";
  for (char c : value) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

class CapturingSink final : public platform::LineSink {
 public:
  Status writeLine(std::string_view line) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(line);
    return {};
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class CapturedLog {
 public:
  CapturedLog() {
    LoggerOptions options;
    options.minLevel = Level::debug;
    options.out = &sink_;
    options.diagnostics = &sink_;
    options.colour = [] { return false; };
    options.exit = [](int) {};
    setAppLogger(std::make_shared<Logger>(std::move(options)));
  }
  // The sink dies with this object: hand appLogger back to a console logger first.
  ~CapturedLog() { setAppLogger(std::make_shared<Logger>()); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // Every line so far, each with its line feed.
  std::vector<std::string> lines() const { return sink_.lines(); }
  // Everything written so far, as one text.
  std::string text() const {
    std::string all;
    for (const std::string& line : sink_.lines()) all += line;
    return all;
  }
  // The lines that contain `part`.
  std::vector<std::string> linesWith(std::string_view part) const {
    std::vector<std::string> found;
    for (const std::string& line : sink_.lines()) {
      if (line.find(part) != std::string::npos) found.push_back(line);
    }
    return found;
  }

 private:
  CapturingSink sink_;
};

}  // namespace tunevane::testing
