// Started as the stand-in yt-dlp, this test program answers and exits before any test runs.
#include "support/ytdlp_stub.h"

namespace {
const bool kIsStub = tunevane::testing::actAsYtDlpStubIfAsked();
}  // namespace
