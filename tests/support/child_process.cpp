/*
 * Two helpers built on the platform seams: one swaps an environment variable for a scope, the
 * other polls the file system until a sign or a deadline.
 */
#include "support/child_process.h"

#include <chrono>
#include <thread>

#include "core/path.h"
#include "platform/env.h"
#include "platform/fs.h"

namespace tunevane::testing {

// name_ is declared before old_, so it is filled before getEnv reads it.
ScopedEnv::ScopedEnv(std::string name, std::string_view value)
    : name_(std::move(name)), old_(platform::getEnv(name_)) {
  (void)platform::setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { (void)platform::setEnv(name_, old_.value_or("")); }

void waitForFile(const std::string& file, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A folder removed with the test's temporary files is as good a sign.
  const std::string folder = parentPath(file);
  while (!platform::statPath(file) && platform::statPath(folder) &&
         std::chrono::steady_clock::now() < until) {
    // The wait can overrun `ms` by about one pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace tunevane::testing
