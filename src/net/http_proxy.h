// Proxy choice from the environment, the same on every platform: HTTPS_PROXY for https
// addresses, HTTP_PROXY for http ones (either letter case, upper case first), NO_PROXY for
// exceptions. Loopback hosts are always reached directly. When no variable names a proxy,
// the system's own setting decides (Windows); where there is none, the connection is direct.
#pragma once

#include "core/error.h"
#include "net/http_url.h"
#include "platform/env.h"

namespace tunevane::net::http {

struct ProxyChoice {
  enum class Kind {
    direct,  // no proxy
    named,   // `url`, from the environment
    system,  // whatever the system's proxy setting says for the address
  };
  Kind kind = Kind::direct;
  Url url;  // set for `named` only
};

// The proxy for a request to `target`. A proxy value without a scheme is taken as
// http://. NO_PROXY is a comma-separated list of "*", IP addresses, IPv4 CIDR ranges and
// domain names (each optionally with ":port"); a domain matches itself and its subdomains,
// ".domain" and "*.domain" only its subdomains.
Result<ProxyChoice> proxyFor(const Url& target, const platform::Environment& env);

}  // namespace tunevane::net::http
