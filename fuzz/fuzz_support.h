// Shared pieces of the fuzz targets: splitting one input into parts, an independent UTF-8
// check, a quiet process logger and the check that stops a run on a broken property.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/logger.h"
#include "platform/console.h"

namespace tunevane::fuzz {

// The input as text.
inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// The input cut at every NUL byte; always at least one part.
inline std::vector<std::string_view> splitParts(std::string_view text) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t nul = text.find('\0');
    parts.push_back(text.substr(0, nul));
    if (nul == std::string_view::npos) return parts;
    text.remove_prefix(nul + 1);
  }
}

// Part `i`, or the empty text when the input has fewer parts.
inline std::string_view part(const std::vector<std::string_view>& parts, std::size_t i) {
  return i < parts.size() ? parts[i] : std::string_view();
}

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF), checked
// byte by byte without the product's own decoder.
inline bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 == 0xE0) {
      length = 3, low = 0xA0;
    } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
      length = 3;
    } else if (b0 == 0xED) {
      length = 3, high = 0x9F;
    } else if (b0 == 0xF0) {
      length = 4, low = 0x90;
    } else if (b0 >= 0xF1 && b0 <= 0xF3) {
      length = 4;
    } else if (b0 == 0xF4) {
      length = 4, high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    const auto b1 = static_cast<unsigned char>(text[i + 1]);
    if (b1 < low || b1 > high) return false;
    for (std::size_t k = 2; k < length; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if (b < 0x80 || b > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

// Stops the run with the broken property; libFuzzer saves the input that broke it.
[[noreturn]] inline void propertyBroken(const char* what, std::string_view detail = {}) {
  std::fprintf(stderr, "property broken: %s\n", what);
  if (!detail.empty()) {
    std::fprintf(stderr, "  with: %.*s\n", static_cast<int>(detail.size()), detail.data());
  }
  std::abort();
}

#define FUZZ_CHECK(condition, ...) \
  do {                              \
    if (!(condition)) ::tunevane::fuzz::propertyBroken(#condition __VA_OPT__(, ) __VA_ARGS__); \
  } while (false)

// A line sink that keeps nothing.
class DiscardSink final : public platform::LineSink {
 public:
  Status writeLine(std::string_view) override { return {}; }
};

// Makes the process logger drop every line, so code under test may log freely without
// flooding the fuzzer's output. Call once, from LLVMFuzzerInitialize.
inline void silenceAppLogger() {
  static DiscardSink sink;
  LoggerOptions options;
  options.minLevel = Level::debug;  // debug lines are built too, and so fuzzed
  options.out = &sink;
  options.diagnostics = &sink;
  options.clock = [] { return platform::LocalTime{}; };
  options.colour = [] { return false; };
  options.exit = [](int) {};
  setAppLogger(std::make_shared<Logger>(std::move(options)));
}

}  // namespace tunevane::fuzz
