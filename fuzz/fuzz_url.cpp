// Addresses from outside (catalogue covers, next-page links, redirect locations) and the
// proxy settings. Input: address NUL reference NUL NO_PROXY NUL proxy value.
//  - a parsed address is usable as it is: a request target starting with "/", holding no
//    blank, control or non-ASCII byte, a lower-case host without separators, a port;
//  - written out and parsed again it is the same address;
//  - the shown form carries neither credentials nor query;
//  - a resolved reference has the same properties.
#include "core/percent_encoding.h"
#include "fuzz_support.h"
#include "net/http_proxy.h"
#include "net/http_url.h"
#include "support/fake_environment.h"

namespace {

using namespace tunevane;
using net::http::Url;

bool sameUrl(const Url& a, const Url& b) {
  return a.scheme == b.scheme && a.userinfo == b.userinfo && a.host == b.host &&
         a.port == b.port && a.target == b.target;
}

void checkUrl(const Url& url) {
  const std::string written = url.str();
  FUZZ_CHECK(!url.scheme.empty() && !url.host.empty() && url.port != 0, written);
  FUZZ_CHECK(url.target.starts_with('/'), written);
  for (const char c : url.target) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > 0x20 && byte < 0x7F && c != '#', written);
  }
  for (const char c : url.host) {
    FUZZ_CHECK(!(c >= 'A' && c <= 'Z'), written);
    FUZZ_CHECK(static_cast<unsigned char>(c) > 0x20 && c != '/' && c != '\\' && c != '@' &&
                   c != '?' && c != '#',
               written);
  }
  auto again = net::http::parseUrl(written);
  FUZZ_CHECK(again.has_value(), written);
  FUZZ_CHECK(sameUrl(*again, url), written);

  const std::string shown = url.redacted();
  FUZZ_CHECK(shown.find('?') == std::string::npos, shown);
  FUZZ_CHECK(shown == url.scheme + "://" + url.hostForUrl() + url.path() ||
                 shown == url.scheme + "://" + url.hostAndPort() + url.path(),
             shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto parts = fuzz::splitParts(fuzz::asText(data, size));
  const std::string_view address = fuzz::part(parts, 0);
  const std::string_view reference = fuzz::part(parts, 1);

  (void)percentDecode(address);
  auto url = net::http::parseUrl(address);
  if (!url) {
    // Errors never repeat the address, which can hold credentials or a key.
    if (address.find("//") != std::string_view::npos) {
      FUZZ_CHECK(url.error().message().find(address) == std::string::npos, address);
    }
    return 0;
  }
  checkUrl(*url);

  if (auto resolved = net::http::resolveUrl(*url, reference)) checkUrl(*resolved);

  testing::FakeEnvironment env{{"HTTPS_PROXY", std::string(fuzz::part(parts, 3))},
                               {"HTTP_PROXY", std::string(fuzz::part(parts, 3))},
                               {"NO_PROXY", std::string(fuzz::part(parts, 2))}};
  auto proxy = net::http::proxyFor(*url, env);
  if (proxy && proxy->kind == net::http::ProxyChoice::Kind::named) checkUrl(proxy->url);
  return 0;
}
