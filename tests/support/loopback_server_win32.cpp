// Winsock for the loopback server.
// clang-format off
#include "platform/windows_support.h"  // first: the Winsock headers need the Windows types
#include <winsock2.h>
#include <ws2tcpip.h>
// clang-format on

#include <climits>
#include <mutex>

#include "support/loopback_server_socket.h"

namespace tunevane::testing::loopback {

namespace {

// Winsock has to be started before any other socket call. This does it once per process, even with
// several threads, and remembers the outcome, so each later call returns the same error or the
// same empty text.
std::string startupError() {
  static std::once_flag once;
  static std::string error;
  std::call_once(once, [] {
    WSADATA data;
    if (const int code = WSAStartup(MAKEWORD(2, 2), &data); code != 0) {
      // WSAStartup returns its error code directly; WSAGetLastError cannot be relied on when it
      // fails.
      error = platform::win32::lastError("WSAStartup", static_cast<DWORD>(code)).message();
    }
  });
  return error;
}

SOCKET raw(Socket socket) { return static_cast<SOCKET>(socket); }

// Applied to each socket made here, whether listening, accepted or connected.
void makeNonBlockingAndPrivate(SOCKET socket) {
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  // Child processes started by the tests must not inherit the socket.
  SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

Listening listenOnLoopback(std::uint16_t port, std::uint32_t host) {
  Listening result;
  if (std::string error = startupError(); !error.empty()) {
    result.error = std::move(error);
    return result;
  }
  SOCKET socket =
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  // A second try without the flag, for systems that refuse it. The inherit setting is then cleared
  // just below, in makeNonBlockingAndPrivate().
  if (socket == INVALID_SOCKET) socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) {
    result.error = platform::win32::lastError("socket", WSAGetLastError()).message();
    return result;
  }
  makeNonBlockingAndPrivate(socket);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  // SO_REUSEADDR is not set here: on Windows it would let a second socket bind a port that is in
  // use, and the caller would not learn of the conflict.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket, SOMAXCONN) != 0) {
    // Saved before closesocket(), which can replace the last error.
    const int code = WSAGetLastError();
    closesocket(socket);
    result.error = platform::win32::lastError("bind", static_cast<DWORD>(code)).message();
    result.addressInUse = code == WSAEADDRINUSE;
    return result;
  }
  // With port 0 the real port is known only after bind, so it is read back from the socket.
  int length = sizeof address;
  getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  result.socket = static_cast<Socket>(socket);
  result.port = ntohs(address.sin_port);
  return result;
}

Socket acceptConnection(Socket listener) {
  const SOCKET socket = ::accept(raw(listener), nullptr, nullptr);
  // Covers both an empty queue and a failure; the accept loop goes back to polling in either case.
  if (socket == INVALID_SOCKET) return kNoSocket;
  makeNonBlockingAndPrivate(socket);
  return static_cast<Socket>(socket);
}

Socket connectToLoopback(std::uint16_t port) {
  if (!startupError().empty()) return kNoSocket;
  const SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    closesocket(socket);
    return kNoSocket;
  }
  // Only after connecting: on a non-blocking socket connect() would return before the connection
  // was made.
  makeNonBlockingAndPrivate(socket);
  return static_cast<Socket>(socket);
}

bool waitUntilReady(Socket socket, bool forWriting, int timeoutMs) {
  WSAPOLLFD entry{};
  entry.fd = raw(socket);
  entry.events = forWriting ? POLLWRNORM : POLLRDNORM;
  // A hang-up or an error also counts as ready, so that the next receive or send can report it.
  return WSAPoll(&entry, 1, timeoutMs) > 0;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  // Winsock takes the length as an int, so a larger size is cut to INT_MAX. Callers already cope
  // with getting fewer bytes than they asked for.
  const int n = ::recv(raw(socket), buffer, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
  // Passes on 0 as kClosed, the end of the stream.
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
  // Clamped as in receiveSome(); writeAll() sends the rest in later rounds.
  const int n = ::send(raw(socket), data, static_cast<int>(size < INT_MAX ? size : INT_MAX), 0);
  if (n > 0) return n;
  if (n == 0) return kWouldBlock;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

void shutdownSending(Socket socket) { ::shutdown(raw(socket), SD_SEND); }

void closeSocket(Socket socket) {
  // kNoSocket is accepted and ignored, so a socket that was never opened can be passed.
  if (socket != kNoSocket) closesocket(raw(socket));
}

}  // namespace tunevane::testing::loopback
