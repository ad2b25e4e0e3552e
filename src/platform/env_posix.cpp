#include <cstdlib>
#include <string>

#include "platform/env.h"
#include "platform/posix_support.h"

namespace tunevane::platform {

std::optional<std::string> getEnv(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

Status setEnv(std::string_view name, std::string_view value) {
  if (name.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos) {
    return fail(posix::errnoError("setenv " + std::string(name), EINVAL));
  }
  if (::setenv(std::string(name).c_str(), std::string(value).c_str(), 1) != 0) {
    return fail(posix::errnoError("setenv " + std::string(name)));
  }
  return {};
}

}  // namespace tunevane::platform
