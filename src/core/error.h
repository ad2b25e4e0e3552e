// Error values: a message plus, optionally, the error it wraps, each with a kind of its
// layer's own.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tunevane {

// The kinds every layer shares; everything else is `other`. A layer's own reasons (why a
// track failed, why yt-dlp failed) are enums of that layer, declared error kinds below.
enum class ErrorKind {
  other,
  missing,  // the path (or one of its parents) does not exist
  held,     // another process holds the lock asked for
};

// True for an enum that errors may carry as their kind. A layer declares its own beside
// the enum, in namespace tunevane: template <> inline constexpr bool isErrorKind<Mine> = true;
template <class E>
inline constexpr bool isErrorKind = false;
template <>
inline constexpr bool isErrorKind<ErrorKind> = true;

template <class E>
concept ErrorKindEnum = std::is_enum_v<E> && isErrorKind<E>;

namespace detail {
// One object per kind enum: its address tells the enums apart without core knowing them.
template <class E>
inline constexpr char kErrorDomain = 0;
}  // namespace detail

// A kind of any layer: which enum, and its value there.
class ErrorCode {
 public:
  constexpr ErrorCode() = default;  // ErrorKind::other
  template <ErrorKindEnum E>
  constexpr ErrorCode(E kind)  // NOLINT(google-explicit-constructor): a kind is a code
      : domain_(&detail::kErrorDomain<E>), value_(static_cast<int>(kind)) {}

  // The kind as a value of `E`; nothing when it is of another layer.
  template <ErrorKindEnum E>
  constexpr std::optional<E> as() const {
    if (domain_ != &detail::kErrorDomain<E>) return std::nullopt;
    return static_cast<E>(value_);
  }

  friend constexpr bool operator==(const ErrorCode&, const ErrorCode&) = default;

 private:
  const void* domain_ = &detail::kErrorDomain<ErrorKind>;
  int value_ = 0;
};

class Error {
 public:
  explicit Error(std::string message, ErrorCode kind = {});

  // An error whose message is `message` and which keeps `cause` (Go's %w).
  Error(std::string message, Error cause, ErrorCode kind = {});

  // `prefix` followed by the cause's message, keeping the cause.
  static Error wrap(std::string_view prefix, Error cause, ErrorCode kind = {});

  // A failure the operating system reported: `message` holds its text, `code` its number
  // (errno, a Windows error code), kept so that a caller can tell one from another.
  static Error fromSystem(std::string message, long code, ErrorCode kind = {});

  const std::string& message() const { return message_; }
  ErrorCode kind() const { return kind_; }
  const Error* cause() const { return cause_.get(); }

  // True when this error or any error in its cause chain has `kind`.
  bool is(ErrorCode kind) const;

  // The system's number of the first failure in the cause chain that the operating system
  // reported; nothing when none did.
  std::optional<long> systemCode() const;

  // This error or the first in its cause chain whose kind is one of `E`; nullptr if none.
  template <ErrorKindEnum E>
  const Error* find() const {
    for (const Error* e = this; e != nullptr; e = e->cause()) {
      if (e->kind_.as<E>()) return e;
    }
    return nullptr;
  }

 private:
  std::string message_;
  ErrorCode kind_;
  std::optional<long> systemCode_;
  std::shared_ptr<const Error> cause_;
};

template <class T>
using Result = std::expected<T, Error>;

// Success or an error, for operations without a value.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, ErrorCode kind = {}) {
  return std::unexpected<Error>(Error(std::move(message), kind));
}

inline std::unexpected<Error> fail(Error error) { return std::unexpected<Error>(std::move(error)); }

}  // namespace tunevane
