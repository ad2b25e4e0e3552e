// The loopback server itself: the tests of every service client rely on it stopping
// cleanly whatever its clients do.
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/loopback_server_socket.h"

namespace tunevane::testing {
namespace {

using namespace std::chrono_literals;

TEST(LoopbackServer, StopsPromptlyWhileItServesOpenConnections) {
  auto server = std::make_unique<LoopbackServer>([](const RecordedRequest&) {
    CannedResponse never;
    never.body = "never";
    return never;
  });
  // One client sends nothing, the other half a request; neither ever closes first.
  const loopback::Socket idle = loopback::connectToLoopback(server->port());
  const loopback::Socket halfway = loopback::connectToLoopback(server->port());
  ASSERT_NE(idle, loopback::kNoSocket);
  ASSERT_NE(halfway, loopback::kNoSocket);
  const std::string partial = "POST /x HTTP/1.1\r\nContent-Length: 100\r\n\r\nonly part";
  ASSERT_EQ(loopback::sendSome(halfway, partial.data(), partial.size()),
            static_cast<long>(partial.size()));
  ASSERT_TRUE(server->awaitAcceptedConnections(2, 60s));

  const auto start = std::chrono::steady_clock::now();
  server.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  loopback::closeSocket(idle);
  loopback::closeSocket(halfway);
}

}  // namespace
}  // namespace tunevane::testing
