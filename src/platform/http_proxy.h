// Proxy choice from the environment, the same on every platform: HTTPS_PROXY for https
// addresses, HTTP_PROXY for http ones (either letter case, upper case first), NO_PROXY for
// exceptions. Loopback hosts are always reached directly.
#pragma once

#include <optional>

#include "core/error.h"
#include "platform/env.h"
#include "platform/http_url.h"

namespace tunevane::platform::http {

// The proxy for a request to `target`, or nothing for a direct connection. A proxy value
// without a scheme is taken as http://. NO_PROXY is a comma-separated list of "*", IP
// addresses, IPv4 CIDR ranges and domain names (each optionally with ":port"); a domain
// matches itself and its subdomains, ".domain" and "*.domain" only its subdomains.
Result<std::optional<Url>> proxyFor(const Url& target, const Environment& env);

}  // namespace tunevane::platform::http
