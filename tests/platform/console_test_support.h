// Standard-stream redirection and a stand-in console for console tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tunevane::testing {

enum class StdStream { input, output, error };

// Points one standard stream of this process at a file while the object lives: output and
// error write into the file (made empty first), input reads from it.
class StdStreamRedirect {
 public:
  StdStreamRedirect(StdStream stream, const std::string& path);
  ~StdStreamRedirect();
  StdStreamRedirect(const StdStreamRedirect&) = delete;
  StdStreamRedirect& operator=(const StdStreamRedirect&) = delete;

  // Why the redirection could not be made; empty when it is in place.
  const std::string& failure() const { return failure_; }

 private:
  StdStream stream_;
  std::string failure_;
  std::intptr_t saved_ = -1;
  std::intptr_t file_ = -1;
};

// A fresh Windows console screen buffer put in place of standard output while the object
// lives, so tests can read back the characters and attributes that were written.
// Elsewhere it is never available.
class TestConsole {
 public:
  // `processesSequences`: whether the buffer carries out escape sequences itself.
  explicit TestConsole(bool processesSequences);
  ~TestConsole();
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  // Why there is no console; empty when it is ready.
  const std::string& unavailable() const { return unavailable_; }
  // The buffer's attributes when it was made, and now.
  std::uint16_t initialAttributes() const { return initial_; }
  std::uint16_t currentAttributes() const;
  // Text (UTF-8) and attributes of the first `count` cells of row `row`.
  std::string rowText(int row, int count) const;
  std::vector<std::uint16_t> rowAttributes(int row, int count) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
  std::string unavailable_;
  std::uint16_t initial_ = 0;
};

}  // namespace tunevane::testing
