#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "platform/os/Clock.h"

namespace keltrix {
namespace {

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0)
    throw SocketError(ErrnoText("socket set-up failed", errno));
}

// Waits until fd is ready for `events`; false when the time runs out.
bool WaitFor(int fd, short events, int timeoutMs) {
  const std::uint64_t deadline = TickCount() + static_cast<std::uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    const std::uint64_t now = TickCount();
    const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
    pollfd p{fd, events, 0};
    const int n = poll(&p, 1, left);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) throw SocketError(ErrnoText("poll failed", errno));
  }
}

int NewSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw SocketError(ErrnoText("socket failed", errno));
  return fd;
}

sockaddr_in AddressOf(int fd, bool peer) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  const int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  if (rc != 0) throw SocketError(ErrnoText("socket address unknown", errno));
  return a;
}

std::string Dotted(const sockaddr_in& a) {
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

}  // namespace

TSocket::~TSocket() = default;
TSocket::TSocket(TSocket&& other) noexcept = default;
TSocket& TSocket::operator=(TSocket&& other) noexcept = default;

void TSocket::Close() noexcept { fd_.Close(); }

TSocket TSocket::Connect(const std::string& host, int port, int timeoutMs) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (rc != 0 || !found)
    throw SocketError("cannot resolve host " + host + ": " + gai_strerror(rc));
  sockaddr_in target{};
  std::memcpy(&target, found->ai_addr, sizeof target);
  freeaddrinfo(found);

  TSocket s(NewSocket());
  SetNonBlocking(s.fd_.Get());
  if (::connect(s.fd_.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
    if (errno != EINPROGRESS) throw SocketError(ErrnoText(("cannot connect to " + host).c_str(), errno));
    if (!WaitFor(s.fd_.Get(), POLLOUT, timeoutMs))
      throw SocketError("cannot connect to " + host + ": timed out", true);
    int err = 0;
    socklen_t len = sizeof err;
    getsockopt(s.fd_.Get(), SOL_SOCKET, SO_ERROR, &err, &len);
    if (err != 0) throw SocketError(ErrnoText(("cannot connect to " + host).c_str(), err));
  }
  const int one = 1;
  setsockopt(s.fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}

TSocket TSocket::Listen(const std::string& address) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = 0;
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1)
    throw SocketError("not an IPv4 address: " + address);
  TSocket s(NewSocket());
  if (bind(s.fd_.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 || listen(s.fd_.Get(), 1) != 0)
    throw SocketError(ErrnoText("cannot listen", errno));
  SetNonBlocking(s.fd_.Get());
  return s;
}

TSocket TSocket::Accept(int timeoutMs) {
  if (!WaitFor(fd_.Get(), POLLIN, timeoutMs)) throw SocketError("no data connection: timed out", true);
  const int fd = accept4(fd_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) throw SocketError(ErrnoText("accept failed", errno));
  return TSocket(fd);
}

std::string TSocket::LocalAddress() const { return Dotted(AddressOf(fd_.Get(), false)); }
int TSocket::LocalPort() const { return ntohs(AddressOf(fd_.Get(), false).sin_port); }
std::string TSocket::PeerAddress() const { return Dotted(AddressOf(fd_.Get(), true)); }

std::size_t TSocket::Read(char* buffer, std::size_t size, int timeoutMs) {
  for (;;) {
    const ssize_t n = ::recv(fd_.Get(), buffer, size, 0);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) throw SocketError(ErrnoText("receive failed", errno));
    if (!WaitFor(fd_.Get(), POLLIN, timeoutMs)) throw SocketError("no answer: timed out", true);
  }
}

void TSocket::WriteAll(const char* data, std::size_t size, int timeoutMs) {
  while (size > 0) {
    const ssize_t n = ::send(fd_.Get(), data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) throw SocketError(ErrnoText("send failed", errno));
    if (!WaitFor(fd_.Get(), POLLOUT, timeoutMs)) throw SocketError("send: timed out", true);
  }
}

}  // namespace keltrix
