// Absolute http(s) addresses: parsing, resolving a redirect's Location, and a form that is
// safe to show in messages. Shared by both HTTP backends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/error.h"

namespace tunevane::net::http {

struct Url {
  std::string scheme;      // lower case
  std::string userinfo;    // as written, still percent-encoded; usually empty
  std::string host;        // lower case; IPv6 literals without brackets
  std::uint16_t port = 0;  // as written, or the scheme's default
  std::string target;      // path and query, percent-encoded, never empty ("/" at least)

  // The host as it appears in an address: IPv6 literals in brackets.
  std::string hostForUrl() const;
  // "host:port", IPv6 literals in brackets.
  std::string hostAndPort() const;
  // The target without its query.
  std::string path() const;
  // The whole address, credentials included.
  std::string str() const;
  // "scheme://host[:port]/path" (port only when not the default): no credentials and no
  // query, which can hold an API key.
  std::string redacted() const;
};

// Parses an absolute address. The fragment is dropped; bytes that may not appear in an
// address (blanks, controls, non-ASCII) are percent-encoded. Error messages never repeat
// the address.
Result<Url> parseUrl(std::string_view text);

// Resolves `reference` (a Location header: absolute, scheme-relative, absolute-path or
// relative) against `base`.
Result<Url> resolveUrl(const Url& base, std::string_view reference);

}  // namespace tunevane::net::http
