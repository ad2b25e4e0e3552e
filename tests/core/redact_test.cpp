/*
 * Checks that redactSecrets() replaces secrets in an error's message and cuts off a cause that
 * holds one, while an error without secrets keeps its cause.
 */
#include "core/redact.h"

#include <gtest/gtest.h>

namespace tunevane {
namespace {

TEST(RedactSecretsTest, ReplacesEverySecretAndDropsCausesThatHoldOne) {
  Error clean = redactSecrets(Error::wrap("fetch: ", Error("refused", ErrorKind::missing)),
                              {"s3cret", ""});
  EXPECT_EQ(clean.message(), "fetch: refused");
  ASSERT_NE(clean.cause(), nullptr) << "an error without secrets is left whole";

  // Wrapping copies the cause's text into the outer message, so "s3cret" occurs there twice and
  // "me" once: three replacements.
  Error leaky = redactSecrets(Error::wrap("GET ?key=s3cret&id=me: ", Error("s3cret refused")),
                              {"s3cret", "me"});
  EXPECT_EQ(leaky.message(), "GET ?key=[REDACTED]&id=[REDACTED]: [REDACTED] refused");
  EXPECT_EQ(leaky.cause(), nullptr);

  // A secret hidden in a cause only: the cause goes; the outer error's kind is kept.
  Error hidden = redactSecrets(Error("request failed", Error("s3cret", ErrorKind::missing)),
                               {"s3cret"});
  EXPECT_EQ(hidden.message(), "request failed");
  EXPECT_EQ(hidden.cause(), nullptr);
  // The kind missing belonged to the dropped cause and must not move up to the outer error.
  EXPECT_EQ(hidden.kind(), ErrorKind::other);
}

}  // namespace
}  // namespace tunevane
