#include "support/child_process.h"

#include "platform/env.h"

namespace tunevane::testing {

ScopedEnv::ScopedEnv(std::string name, std::string_view value)
    : name_(std::move(name)), old_(platform::getEnv(name_)) {
  (void)platform::setEnv(name_, value);
}

ScopedEnv::~ScopedEnv() { (void)platform::setEnv(name_, old_.value_or("")); }

}  // namespace tunevane::testing
