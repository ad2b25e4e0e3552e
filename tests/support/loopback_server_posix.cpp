// BSD sockets for the loopback server.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/loopback_server_socket.h"

namespace tunevane::testing::loopback {

namespace {

// Takes the code as an argument, so a caller can save errno before another call overwrites it.
std::string errnoText(const char* what, int code) {
  return std::string(what) + ": " + std::strerror(code);
}

}  // namespace

Listening listenOnLoopback(std::uint16_t port, std::uint32_t host) {
  Listening result;
  // Both flags are set as the socket is created, which leaves no moment in which a child process
  // started by another thread could inherit it.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.error = errnoText("socket", errno);
    return result;
  }
  // Lets a test bind a fixed port again while the last run's connections linger.
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(host);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    // Saved first, because close() may change errno.
    const int code = errno;
    ::close(fd);
    result.error = errnoText("bind", code);
    // Tells the server's constructor that trying again may help.
    result.addressInUse = code == EADDRINUSE;
    return result;
  }
  // Reads the address back, because for port 0 the system chose the port during bind.
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  result.socket = fd;
  result.port = ntohs(address.sin_port);
  return result;
}

Socket acceptConnection(Socket listener) {
  // On Linux an accepted socket does not take over the listener's flags, so they are asked for
  // again.
  const int fd =
      ::accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // No pending connection and a real failure look the same to the caller, which simply polls
  // again.
  return fd < 0 ? kNoSocket : fd;
}

Socket connectToLoopback(std::uint16_t port) {
  // Left blocking until connected, so that connect() returns the final outcome and not "in
  // progress".
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return kNoSocket;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

bool waitUntilReady(Socket socket, bool forWriting, int timeoutMs) {
  pollfd entry{};
  entry.fd = static_cast<int>(socket);
  entry.events = forWriting ? POLLOUT : POLLIN;
  // Also true when poll reports a hang-up or an error; the next receive or send then returns it.
  // An interrupted poll counts as not ready.
  return ::poll(&entry, 1, timeoutMs) > 0;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  const ssize_t n = ::recv(static_cast<int>(socket), buffer, size, 0);
  // 0 is the end of the stream and equals kClosed, so it passes through unchanged.
  if (n >= 0) return static_cast<long>(n);
  // An interrupted call is reported like an empty socket, so callers just try again.
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : kFailed;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL: a client that went away must not kill the test program with SIGPIPE.
  const ssize_t n = ::send(static_cast<int>(socket), data, size, MSG_NOSIGNAL);
  if (n > 0) return static_cast<long>(n);
  // Kept apart from the byte counts, since 0 would read as kClosed.
  if (n == 0) return kWouldBlock;
  return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : kFailed;
}

void shutdownSending(Socket socket) { ::shutdown(static_cast<int>(socket), SHUT_WR); }

void closeSocket(Socket socket) {
  if (socket != kNoSocket) ::close(static_cast<int>(socket));
}

}  // namespace tunevane::testing::loopback
