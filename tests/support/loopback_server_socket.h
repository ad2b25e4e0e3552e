// The few socket calls the loopback server needs, one implementation per platform. Every
// socket is non-blocking and is not inherited by child processes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tunevane::testing::loopback {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

struct Listening {
  Socket socket = kNoSocket;
  std::uint16_t port = 0;  // the port actually bound
  std::string error;       // set when socket is kNoSocket
  bool addressInUse = false;
};

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1

// A listening socket on `address` (IPv4, host byte order; 127.x.y.z) and `port` (0: any
// free port).
Listening listenOnLoopback(std::uint16_t port, std::uint32_t address = kLoopbackAddress);

// The next pending connection, or kNoSocket when none is waiting.
Socket acceptConnection(Socket listener);

// A client connection to 127.0.0.1:`port`, or kNoSocket. For tests of the server itself.
Socket connectToLoopback(std::uint16_t port);

// Waits up to `timeoutMs` until `socket` can be read (or written); true when it can.
bool waitUntilReady(Socket socket, bool forWriting, int timeoutMs);

// Results of receiveSome and sendSome besides a positive byte count.
inline constexpr long kClosed = 0;
inline constexpr long kWouldBlock = -1;
inline constexpr long kFailed = -2;

long receiveSome(Socket socket, char* buffer, std::size_t size);
long sendSome(Socket socket, const char* data, std::size_t size);

// Sends the end of the stream; the socket can still be read.
void shutdownSending(Socket socket);
void closeSocket(Socket socket);

}  // namespace tunevane::testing::loopback
