/*
 * Builds errors that keep their cause as a shared, immutable object, forming a chain that the
 * queries walk from the outermost error inwards.
 */
#include "core/error.h"

namespace tunevane {

Error::Error(std::string message, ErrorCode kind) : message_(std::move(message)), kind_(kind) {}

Error::Error(std::string message, Error cause, ErrorCode kind)
    : message_(std::move(message)),
      kind_(kind),
      cause_(std::make_shared<const Error>(std::move(cause))) {}

Error Error::wrap(std::string_view prefix, Error cause, ErrorCode kind) {
  std::string message(prefix);
  // Copied before the cause is moved from below.
  message += cause.message();
  return Error(std::move(message), std::move(cause), kind);
}

Error Error::fromSystem(std::string message, long code, ErrorCode kind) {
  Error error(std::move(message), kind);
  error.systemCode_ = code;
  return error;
}

std::optional<long> Error::systemCode() const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Tests the optional, not the number, so a stored code of 0 counts too.
    if (e->systemCode_) return e->systemCode_;
  }
  return std::nullopt;
}

bool Error::is(ErrorCode kind) const {
  for (const Error* e = this; e != nullptr; e = e->cause()) {
    // Equality covers the enum as well as its value, so equal numbers from different enums do not
    // match.
    if (e->kind_ == kind) return true;
  }
  return false;
}

}  // namespace tunevane
