#include "core/redact.h"

#include <string>

namespace tunevane {

namespace {

constexpr std::string_view kRedacted = "[REDACTED]";

bool mentionsAny(std::string_view text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    if (!secret.empty() && text.find(secret) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

Error redactSecrets(Error error, std::initializer_list<std::string_view> secrets) {
  bool found = false;
  for (const Error* e = &error; e != nullptr && !found; e = e->cause()) {
    found = mentionsAny(e->message(), secrets);
  }
  if (!found) return error;
  return Error(redactedText(error.message(), secrets), error.kind());
}

std::string redactedText(std::string text, std::initializer_list<std::string_view> secrets) {
  for (std::string_view secret : secrets) {
    if (secret.empty()) continue;
    for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
      text.replace(at, secret.size(), kRedacted);
      at += kRedacted.size();
    }
  }
  return text;
}

}  // namespace tunevane
