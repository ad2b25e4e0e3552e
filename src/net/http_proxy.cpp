/*
 * Decides how a request reaches its target by a fixed sequence of tests in proxyFor, where the
 * first that applies wins: loopback host, NO_PROXY entry, then the proxy variable for the scheme.
 * bypassed cuts the list into entries and hands them one by one to matchesEntry, which treats an
 * entry as an IPv4 range, an address or a domain name. Entries are lowered first and Url keeps its
 * host in lower case, so plain string comparison is enough. Nothing is kept between calls.
 */
#include "net/http_proxy.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ascii.h"

namespace tunevane::net::http {

namespace {

std::string trimLower(std::string_view text) { return asciiLower(trimAsciiBlanks(text)); }

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
  std::uint32_t address = 0;
  int parts = 0;
  while (parts < 4) {
    std::size_t digits = 0;
    std::uint32_t part = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
      part = part * 10 + static_cast<std::uint32_t>(text[digits] - '0');
      if (++digits > 3 || part > 255) return std::nullopt;
    }
    if (digits == 0) return std::nullopt;
    address = (address << 8) | part;
    text.remove_prefix(digits);
    ++parts;
    if (parts < 4) {
      if (text.empty() || text[0] != '.') return std::nullopt;
      text.remove_prefix(1);
    }
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

bool isLoopback(const std::string& host) {
  if (host == "localhost" || host == "::1") return true;
  const auto ip = parseIpv4(host);
  return ip && (*ip >> 24) == 127;
}

// Splits "host:port" or "[v6]:port"; the port is empty when there is none.
std::pair<std::string, std::string> splitHostPort(const std::string& entry) {
  if (entry.starts_with("[")) {
    const std::size_t close = entry.find(']');
    if (close == std::string::npos) return {entry, ""};
    std::string port;
    if (close + 1 < entry.size() && entry[close + 1] == ':') port = entry.substr(close + 2);
    return {entry.substr(1, close - 1), port};
  }
  const std::size_t colon = entry.find(':');
  // More than one colon: a bare IPv6 address.
  if (colon == std::string::npos || entry.find(':', colon + 1) != std::string::npos) {
    return {entry, ""};
  }
  return {entry.substr(0, colon), entry.substr(colon + 1)};
}

bool matchesEntry(const std::string& entry, const Url& target) {
  const std::string port = std::to_string(target.port);
  const auto targetIp = parseIpv4(target.host);

  if (const std::size_t slash = entry.find('/'); slash != std::string::npos) {
    const auto network = parseIpv4(entry.substr(0, slash));
    const std::string bitsText = entry.substr(slash + 1);
    if (!network || !targetIp || bitsText.empty() || bitsText.size() > 2) return false;
    for (const char c : bitsText) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    // Cannot throw: the text is one or two digits by now.
    const int bits = std::stoi(bitsText);
    if (bits > 32) return false;
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (*network & mask) == (*targetIp & mask);
  }

  auto [host, entryPort] = splitHostPort(entry);
  if (host.empty()) return false;
  if (!entryPort.empty() && entryPort != port) return false;
  // Addresses must match whole, as text; the suffix rules below are for names only.
  if (parseIpv4(host) || host.find(':') != std::string::npos) return host == target.host;

  // Keeps the dot, so "*.example.com" becomes ".example.com" and matches neither example.com nor
  // badexample.com.
  if (host.starts_with("*.")) host.erase(0, 1);
  if (host.starts_with(".")) return target.host.ends_with(host);
  return target.host == host || target.host.ends_with("." + host);
}

bool bypassed(const std::string& noProxy, const Url& target) {
  std::size_t start = 0;
  while (start <= noProxy.size()) {
    std::size_t comma = noProxy.find(',', start);
    if (comma == std::string::npos) comma = noProxy.size();
    const std::string entry = trimLower(std::string_view(noProxy).substr(start, comma - start));
    if (entry == "*") return true;
    if (!entry.empty() && matchesEntry(entry, target)) return true;
    // After the last entry comma is the list's size, so this steps past it and ends the loop.
    start = comma + 1;
  }
  return false;
}

}  // namespace

Result<ProxyChoice> proxyFor(const Url& target, const platform::Environment& env) {
  if (isLoopback(target.host)) return ProxyChoice{};
  if (bypassed(firstSetValue(env, {"NO_PROXY", "no_proxy"}), target)) return ProxyChoice{};
  const bool https = target.scheme == "https";
  const char* name = https ? "HTTPS_PROXY" : "HTTP_PROXY";
  std::string value = https ? firstSetValue(env, {"HTTPS_PROXY", "https_proxy"})
                            : firstSetValue(env, {"HTTP_PROXY", "http_proxy"});
  if (value.empty()) return ProxyChoice{ProxyChoice::Kind::system, {}};

  // Without this, parseUrl would take "proxy.lan:3128" for the scheme "proxy.lan" and fail for
  // want of a host.
  if (value.find("://") == std::string::npos) value.insert(0, "http://");
  auto proxy = parseUrl(value);
  // The value can hold credentials: name the variable, not its content.
  if (!proxy)
    return fail(Error::wrap(std::string("invalid proxy address in ") + name + ": ", proxy.error()));
  return ProxyChoice{ProxyChoice::Kind::named, std::move(*proxy)};
}

}  // namespace tunevane::net::http
