/*
 * Collects the fields of log events, writes finished events as lines and holds the process-wide
 * logger. Logger::open hands out an event tied to its logger, or to none when the level is too
 * low. Field methods turn values into text as they are added, and msg() hands them to
 * Logger::finish, which renders and writes the line. An event destroyed without msg() writes
 * nothing. Events hold a plain pointer, so the logger must outlive them.
 */
#include "log/logger.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "core/utf8.h"
#include "log/log_json.h"
#include "log/log_render.h"
#include "log/log_text.h"
#include "platform/env.h"

namespace tunevane {

// Defined here because log_render.h, which declares Field, itself includes logger.h.
struct LogEvent::Data {
  std::vector<logrender::Field> fields;
  // Why a raw JSON field could not be read; such an event is never written.
  std::optional<std::string> spoiled;
};

// Keeps the rule the other methods rely on: a non-null logger_ means data_ is set. Inert events
// allocate nothing.
LogEvent::LogEvent(Logger* logger, Level level) : logger_(logger), level_(level) {
  if (logger_ != nullptr) data_ = std::make_unique<Data>();
}

// Clearing the source's logger_ makes it inert; a defaulted move would leave it pointing at the
// logger with no data_.
LogEvent::LogEvent(LogEvent&& other) noexcept
    : logger_(std::exchange(other.logger_, nullptr)),
      level_(other.level_),
      data_(std::move(other.data_)) {}

// Defaulted here, where Data is complete, as unique_ptr needs that to delete it.
LogEvent::~LogEvent() = default;

LogEvent& LogEvent::str(std::string_view name, std::string_view value) {
  if (logger_ == nullptr) return *this;
  std::string text;
  logtext::appendTextValue(text, value);
  data_->fields.push_back({std::string(name), std::move(text)});
  return *this;
}

// Stores the list as one JSON array: a and "b c" give ["a","b c"], an empty list gives [].
LogEvent& LogEvent::strs(std::string_view name, const std::vector<std::string>& values) {
  if (logger_ == nullptr) return *this;
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text.push_back(',');
    logtext::appendJsonString(text, repairUtf8(values[i]));
  }
  text.push_back(']');
  data_->fields.push_back({std::string(name), std::move(text)});
  return *this;
}

LogEvent& LogEvent::integer(std::string_view name, std::int64_t value) {
  if (logger_ == nullptr) return *this;
  data_->fields.push_back({std::string(name), std::to_string(value)});
  return *this;
}

LogEvent& LogEvent::err(const Error& error) {
  return str(logrender::kErrorFieldName, error.message());
}

LogEvent& LogEvent::err(const Error* error) {
  if (error == nullptr) return *this;
  return err(*error);
}

LogEvent& LogEvent::rawJson(std::string_view name, std::string_view json) {
  if (logger_ == nullptr) return *this;
  Result<std::string> compact = logjson::reencode(json);
  if (!compact) {
    // The first failure is the one reported; later ones leave it in place.
    if (!data_->spoiled) {
      data_->spoiled = "field \"" + std::string(name) + "\": " + compact.error().message();
    }
    return *this;
  }
  data_->fields.push_back({std::string(name), std::move(*compact)});
  return *this;
}

void LogEvent::msg(std::string_view message) {
  if (logger_ == nullptr) return;
  // Detaching first makes a second msg() on the same event do nothing, and fields added afterwards
  // are dropped.
  Logger* logger = std::exchange(logger_, nullptr);
  logger->finish(level_, *data_, message);
}

namespace {

bool noColourUnset() {
  std::optional<std::string> value = platform::getEnv("NO_COLOR");
  return !value || value->empty();
}

}  // namespace

// Fills every unset option, so finish() can use them unchecked; calling an empty std::function
// would throw. Sinks passed in are not owned and must outlive the logger.
Logger::Logger(LoggerOptions options) : options_(std::move(options)) {
  if (options_.out == nullptr) options_.out = &platform::stdoutSink();
  if (options_.diagnostics == nullptr) options_.diagnostics = &platform::stderrSink();
  if (!options_.clock) options_.clock = platform::localNow;
  if (!options_.colour) options_.colour = noColourUnset;
  if (!options_.exit) options_.exit = [](int code) { platform::exitNow(code); };
}

Logger::~Logger() = default;

LogEvent Logger::open(Level level) { return LogEvent(enabled(level) ? this : nullptr, level); }

void Logger::finish(Level level, LogEvent::Data& data, std::string_view message) {
  if (data.spoiled) {
    (void)options_.diagnostics->writeLine("cannot write log event: cannot decode it: " +
                                          *data.spoiled + "\n");
  } else {
    // The clock is read here, so a line carries the time of msg(), not of open().
    Status written = options_.out->writeLine(
        logrender::renderLine(level, options_.clock(), message, data.fields, options_.colour));
    if (!written) {
      (void)options_.diagnostics->writeLine("cannot write log event: " +
                                            written.error().message() + "\n");
    }
  }
  // Reached even when the event was spoiled or the write failed, so a fatal event still exits. If
  // a supplied `exit` returns, msg() returns too.
  if (level == Level::fatal) options_.exit(1);
}

std::shared_ptr<Logger> InitLogger() { return InitLogger(platform::processEnvironment()); }

std::shared_ptr<Logger> InitLogger(const platform::Environment& environment) {
  LoggerOptions options;
  std::optional<std::string> debug = environment.get("DEBUG");
  // The comparison is exact: "TRUE" or "1" leaves the level at info.
  options.minLevel = debug && *debug == "true" ? Level::debug : Level::info;
  options.colour = [&environment] {
    std::optional<std::string> value = environment.get("NO_COLOR");
    return !value || value->empty();
  };
  return std::make_shared<Logger>(std::move(options));
}

namespace {

struct AppLoggerSlot {
  std::mutex lock;
  std::shared_ptr<Logger> current = std::make_shared<Logger>();
  // Loggers that were replaced stay alive: a task may still hold a reference to one.
  std::vector<std::shared_ptr<Logger>> retired;
  // Must stay declared after `current`: members are initialised in declaration order, and this one
  // reads it.
  std::atomic<Logger*> active{current.get()};
};

// Built on first use, so logging also works while other static objects are being initialised.
AppLoggerSlot& appLoggerSlot() {
  static AppLoggerSlot slot;
  return slot;
}

}  // namespace

// Takes no lock; the acquire pairs with the release in setAppLogger, so a thread that sees a new
// pointer also sees the finished Logger behind it.
Logger& appLogger() { return *appLoggerSlot().active.load(std::memory_order_acquire); }

void setAppLogger(std::shared_ptr<Logger> logger) {
  if (!logger) return;
  AppLoggerSlot& slot = appLoggerSlot();
  std::lock_guard guard(slot.lock);
  // The old logger is kept before the new one is published, so references from appLogger() stay
  // valid. Each replacement adds one entry, which is not removed while the slot lives.
  slot.retired.push_back(std::exchange(slot.current, std::move(logger)));
  slot.active.store(slot.current.get(), std::memory_order_release);
}

void plainLog(std::string_view text, const Error& error) {
  static std::mutex lock;
  // Rendered before the lock is taken, so threads wait only for the write; lines from several
  // threads may therefore appear slightly out of time order.
  std::string line = logrender::renderPlainLine(platform::localNow(), text, error.message());
  std::lock_guard guard(lock);
  (void)platform::stderrSink().writeLine(line);
}

}  // namespace tunevane
