// Installs a debug-level appLogger that keeps its lines, without colour, for the life of
// the object. Header-only so that only test programs that log need the console library.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/path.h"
#include "log/logger.h"
#include "platform/console.h"

namespace tunevane::testing {

// A piece of a coloured console line: ESC [ code m, the piece, ESC [ 0 m.
inline std::string coloured(int code, const std::string& piece) {
  return "\x1b[" + std::to_string(code) + "m" + piece + "\x1b[0m";
}

// How a line without colour shows a field holding one of the temporary paths tests use,
// which hold no quote or control character. pathField: a path without blanks, bare on
// POSIX and on Windows quoted with each backslash doubled. quotedPathField: a path with a
// blank, quoted on every system.
inline std::string quotedPathField(const std::string& name, const std::string& path) {
  std::string field = name + "=\"";
  for (char c : path) {
    field += c;
    if (c == '\\') field += c;
  }
  return field + "\"";
}

inline std::string pathField(const std::string& name, const std::string& path) {
  if (nativePathStyle() == PathStyle::posix) return name + "=" + path;
  return quotedPathField(name, path);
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
