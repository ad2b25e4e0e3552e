// The accounts service's token answer, whatever its body: a text token or an error, never
// a crash, and an error never carries the credentials.
#include "canned_transport.h"
#include "fuzz_support.h"
#include "services/spotify/access_token.h"
#include "support/fake_environment.h"

namespace {

using namespace tunevane;
using fuzz::CannedTransport;

constexpr std::string_view kClientId = "fuzzclientid0123456789abcdefabcd";
constexpr std::string_view kClientSecret = "fuzzclientsecret0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::silenceAppLogger();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body = fuzz::asText(data, size);
  CannedTransport transport(body);
  testing::FakeEnvironment env{{"SPOTIFY_CLIENT_ID", std::string(kClientId)},
                               {"SPOTIFY_CLIENT_SECRET", std::string(kClientSecret)}};
  auto token = getSpotifyAccessToken(transport, env, "https://accounts.invalid", "", "");
  if (!token) {
    // The body is the service's, never ours: an error about it must not echo secrets.
    const std::string& message = token.error().message();
    if (body.find(kClientSecret) == std::string_view::npos) {
      FUZZ_CHECK(message.find(kClientSecret) == std::string::npos, message);
    }
  }
  return 0;
}
