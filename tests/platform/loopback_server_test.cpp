// The loopback server itself: the tests of every service client rely on it stopping
// cleanly whatever its clients do.
#include "support/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Reads from `socket` until the head of an answer is in; "" when none comes in time.
std::string readAnswerHead(loopback::Socket socket) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  char chunk[4096];
  while (received.find("\r\n\r\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    if (!loopback::waitUntilReady(socket, false, 100)) continue;
    const long n = loopback::receiveSome(socket, chunk, sizeof chunk);
    if (n > 0) received.append(chunk, static_cast<std::size_t>(n));
    if (n == loopback::kClosed || n == loopback::kFailed) break;
  }
  return received;
}

// Every connection is served at once, also when more clients come together than the server
// has threads left over from earlier ones: each answer here waits until every request of
// its round is being handled, so a connection left waiting for a thread fails the round.
TEST(LoopbackServer, ServesEveryConnectionOfABurstAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  int roundSize = 0;
  LoopbackServer server([&](const RecordedRequest&) {
    std::unique_lock lock(mutex);
    ++inside;
    changed.notify_all();
    const bool together = changed.wait_for(lock, 20s, [&] { return inside >= roundSize; });
    CannedResponse response;
    response.status = together ? 200 : 503;
    return response;
  });
  const std::string request = "GET /x HTTP/1.1\r\nHost: x\r\n\r\n";
  for (int size : {4, 12}) {  // the second round finds 4 threads ready and needs 8 more
    {
      std::lock_guard lock(mutex);
      inside = 0;
      roundSize = size;
    }
    std::vector<loopback::Socket> clients;
    for (int i = 0; i < size; ++i) {
      clients.push_back(loopback::connectToLoopback(server.port()));
      ASSERT_NE(clients.back(), loopback::kNoSocket);
      ASSERT_EQ(loopback::sendSome(clients.back(), request.data(), request.size()),
                static_cast<long>(request.size()));
    }
    for (loopback::Socket client : clients) {
      EXPECT_TRUE(readAnswerHead(client).starts_with("HTTP/1.1 200")) << "round of " << size;
      loopback::closeSocket(client);
    }
  }
}

}  // namespace
}  // namespace tunevane::testing
