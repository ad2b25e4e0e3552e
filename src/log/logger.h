// The levelled, structured logger and its console line format.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/env.h"

namespace tunevane {

enum class Level { debug, info, warn, error, fatal };

struct LoggerOptions {
  Level minLevel = Level::info;
  // Finished lines; defaults to standard output.
  platform::LineSink* out = nullptr;
  // Reports of events that cannot be written; defaults to standard error.
  platform::LineSink* diagnostics = nullptr;
  // Moment of each event; defaults to platform::localNow.
  std::function<platform::LocalTime()> clock;
  // Asked for every coloured piece; defaults to "NO_COLOR is unset or empty".
  std::function<bool()> colour;
  // Called after a fatal line has been written; defaults to platform::exitNow.
  std::function<void(int)> exit;
};

class Logger;

// One event being built: add fields, then finish it with msg(). An event below the
// logger's minimum level is inert: everything added to it is dropped.
class LogEvent {
 public:
  LogEvent(LogEvent&&) noexcept;
  LogEvent& operator=(LogEvent&&) = delete;
  LogEvent(const LogEvent&) = delete;
  ~LogEvent();

  LogEvent& str(std::string_view name, std::string_view value);
  LogEvent& strs(std::string_view name, const std::vector<std::string>& values);
  LogEvent& integer(std::string_view name, std::int64_t value);
  // Adds the field "error" holding the error's message.
  LogEvent& err(const Error& error);
  // Adds nothing when `error` is null.
  LogEvent& err(const Error* error);
  // `json` must be one valid JSON value; otherwise the whole event is spoiled.
  LogEvent& rawJson(std::string_view name, std::string_view json);

  // Finishes the event: the line is written at once. A fatal event then ends the process.
  void msg(std::string_view message);

 private:
  friend class Logger;
  struct Data;
  LogEvent(Logger* logger, Level level);
  Logger* logger_ = nullptr;  // null when the event is below the minimum level
  Level level_;
  std::unique_ptr<Data> data_;
};

class Logger {
 public:
  explicit Logger(LoggerOptions options = {});
  ~Logger();

  LogEvent debug() { return open(Level::debug); }
  LogEvent info() { return open(Level::info); }
  LogEvent warn() { return open(Level::warn); }
  LogEvent error() { return open(Level::error); }
  LogEvent fatal() { return open(Level::fatal); }
  LogEvent open(Level level);

  bool enabled(Level level) const { return level >= options_.minLevel; }

 private:
  friend class LogEvent;
  void finish(Level level, LogEvent::Data& data, std::string_view message);
  LoggerOptions options_;
};

// Builds the run's logger: debug level when DEBUG is exactly "true", else info; colour
// on; lines to standard output.
std::shared_ptr<Logger> InitLogger();
// The same, reading DEBUG (once) and NO_COLOR (for every coloured piece) from
// `environment`, which must outlive the logger.
std::shared_ptr<Logger> InitLogger(const platform::Environment& environment);

// The one process-wide logger. Before setAppLogger it is an info-level console logger.
Logger& appLogger();
void setAppLogger(std::shared_ptr<Logger> logger);

// The plain logger on standard error: "YYYY/MM/DD hh:mm:ss " then the operands separated
// by single spaces, one write per line, always written.
void plainLog(std::string_view text, const Error& error);

}  // namespace tunevane
