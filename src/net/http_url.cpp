/*
 * Cuts addresses into the parts of a Url and puts them together again. parseUrl takes off the
 * fragment, then the scheme, then splits the authority into user info, host and port, and encodes
 * the target last. resolveUrl hands a reference with a scheme or a leading "//" to parseUrl;
 * otherwise it copies the base and replaces only the target. Both run the target through
 * encodeTarget, so it can go into a request line as it is. The functions share no state.
 */
#include "net/http_url.h"

#include "core/ascii.h"
#include "core/percent_encoding.h"

#include <cctype>
#include <vector>

namespace tunevane::net::http {

namespace {

// Length of a leading "scheme:", or 0 when `text` does not start with one.
std::size_t schemeLength(std::string_view text) {
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    // Only characters legal in a scheme may come before the colon, so "/a:b" and "a/b:c" count as
    // relative.
    if (c == ':') return i;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return 0;
  }
  return 0;
}

int defaultPort(std::string_view scheme) {
  if (scheme == "http") return 80;
  if (scheme == "https") return 443;
  if (scheme.starts_with("socks")) return 1080;
  // Zero means no default; parseUrl turns it into an error when the address names no port either.
  return 0;
}

// Percent-encodes what a request line cannot carry as it is.
std::string encodeTarget(std::string_view target) {
  // '%' passes, so existing escapes are not encoded twice; resolveUrl relies on that for a base
  // path that is already encoded.
  return percentEncode(target, [](unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' &&
           c != '`' && c != '{' && c != '|' && c != '}';
  });
}

// The dot-segment removal of address resolution, for a path that starts with "/".
std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 1;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const bool last = slash == std::string_view::npos;
    const std::string_view segment =
        path.substr(start, last ? std::string_view::npos : slash - start);
    if (segment == ".") {
      // A trailing dot segment names a directory, so the empty segment keeps the final slash:
      // "/a/b/.." leaves "a" and "" and gives "/a/".
      if (last) segments.emplace_back();
    } else if (segment == "..") {
      // A ".." above the root is dropped: "/../x" gives "/x".
      if (!segments.empty()) segments.pop_back();
      if (last) segments.emplace_back();
    } else {
      segments.push_back(segment);
    }
    if (last) break;
    start = slash + 1;
  }
  std::string out;
  for (const std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}


}  // namespace

std::string Url::hostForUrl() const {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string Url::hostAndPort() const { return hostForUrl() + ":" + std::to_string(port); }

std::string Url::path() const { return target.substr(0, target.find('?')); }

std::string Url::str() const {
  std::string out = scheme + "://";
  if (!userinfo.empty()) out += userinfo + "@";
  out += hostAndPort();
  out += target;
  return out;
}

std::string Url::redacted() const {
  const bool defaultPortOnly = port == defaultPort(scheme);
  return scheme + "://" + (defaultPortOnly ? hostForUrl() : hostAndPort()) + path();
}

Result<Url> parseUrl(std::string_view text) {
  text = text.substr(0, text.find('#'));
  const std::size_t schemeEnd = schemeLength(text);
  if (schemeEnd == 0) return fail("malformed URL: missing protocol scheme");
  Url url;
  url.scheme = asciiLower(text.substr(0, schemeEnd));
  std::string_view rest = text.substr(schemeEnd + 1);
  if (!rest.starts_with("//")) return fail("malformed URL: missing host");
  rest.remove_prefix(2);

  const std::size_t authorityEnd = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authorityEnd);
  const std::string_view target =
      authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);

  // The last '@' counts, so a raw one in a password stays in the user info: "u:p@ss@host" gives
  // the host "host". This has to be cut off before the port search, which would stop at the colon
  // after "u".
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    url.userinfo = std::string(authority.substr(0, at));
    authority.remove_prefix(at + 1);
  }
  std::string_view portText;
  if (authority.starts_with("[")) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return fail("malformed URL: unclosed IPv6 address");
    url.host = asciiLower(authority.substr(1, close - 1));
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return fail("malformed URL: bad host");
      portText = after.substr(1);
    }
  } else {
    const std::size_t colon = authority.find(':');
    url.host = asciiLower(authority.substr(0, colon));
    if (colon != std::string_view::npos) portText = authority.substr(colon + 1);
  }
  if (url.host.empty()) return fail("malformed URL: missing host");
  for (const char c : url.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == '/' || c == '\\' || c == '%') {
      return fail("malformed URL: invalid character in host");
    }
  }

  int port = defaultPort(url.scheme);
  // A colon with nothing after it keeps the scheme's default port.
  if (!portText.empty()) {
    port = 0;
    for (const char c : portText) {
      // Testing the range before each digit bounds port at 655359, so it cannot overflow however
      // long the text is; the check after the loop catches the last digit, as in 65536.
      if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) {
        return fail("malformed URL: invalid port");
      }
      port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) return fail("malformed URL: invalid port");
  }
  if (port == 0) return fail("unsupported protocol scheme \"" + url.scheme + "\"");
  url.port = static_cast<std::uint16_t>(port);

  url.target = encodeTarget(target);
  if (url.target.empty() || url.target[0] == '?') url.target = "/" + url.target;
  return url;
}

Result<Url> resolveUrl(const Url& base, std::string_view reference) {
  reference = reference.substr(0, reference.find('#'));
  if (schemeLength(reference) != 0) return parseUrl(reference);
  // Must come before the test for a single "/", which would take the host for a path.
  if (reference.starts_with("//")) return parseUrl(base.scheme + ":" + std::string(reference));

  const std::size_t queryStart = reference.find('?');
  const std::string_view refPath = reference.substr(0, queryStart);
  const bool hasQuery = queryStart != std::string_view::npos;

  Url url = base;
  std::string path;
  std::string query;
  // An empty path keeps the base's: against "/a?x=1", "?y=2" gives "/a?y=2" and an empty reference
  // gives "/a?x=1".
  if (refPath.empty()) {
    path = base.path();
    if (hasQuery) {
      query = std::string(reference.substr(queryStart));
    } else if (const std::size_t q = base.target.find('?'); q != std::string::npos) {
      query = base.target.substr(q);
    }
  } else {
    if (refPath.starts_with("/")) {
      path = removeDotSegments(refPath);
    } else {
      const std::string basePath = base.path();
      // The base counts up to its last slash: "../d" against "/a/b" becomes "/a/../d", then "/d".
      path = removeDotSegments(basePath.substr(0, basePath.rfind('/') + 1) + std::string(refPath));
    }
    if (hasQuery) query = std::string(reference.substr(queryStart));
  }
  url.target = encodeTarget(path + query);
  return url;
}


}  // namespace tunevane::net::http
