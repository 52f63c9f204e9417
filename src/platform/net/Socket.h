// One TCP socket over IPv4, owned by this object and closed by its
// destructor. Every wait (connect, accept, read, write) has a time limit, so
// no call on a socket can block for longer than the limit it is given.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "platform/os/FileDescriptor.h"

namespace keltrix {

// A socket call failed or ran out of time; the message says which, and
// TimedOut tells a time limit that ran out from a peer or system that refused.
class SocketError : public std::runtime_error {
 public:
  explicit SocketError(const std::string& what, bool timedOut = false)
      : std::runtime_error(what), TimedOut(timedOut) {}
  bool TimedOut;
};

class TSocket {
 public:
  TSocket() = default;
  ~TSocket();
  TSocket(TSocket&& other) noexcept;
  TSocket& operator=(TSocket&& other) noexcept;
  TSocket(const TSocket&) = delete;
  TSocket& operator=(const TSocket&) = delete;

  // Connects to host (a name or dotted address) and port within timeoutMs.
  // Throws SocketError when the name does not resolve, the peer refuses or
  // the time runs out.
  static TSocket Connect(const std::string& host, int port, int timeoutMs);
  // A listener on a free port of the given local dotted address. Throws
  // SocketError for an address that is no IPv4 address or cannot be bound.
  static TSocket Listen(const std::string& address);

  // Accepts one connection on a listener, waiting at most timeoutMs; throws
  // SocketError when none comes in time or the accept fails.
  TSocket Accept(int timeoutMs);

  bool Valid() const { return fd_.Valid(); }
  // Closes the socket; nothing when it is closed already.
  void Close() noexcept;

  // Dotted addresses and ports of this end and of the peer; SocketError
  // when the system cannot say (a socket closed or not connected).
  std::string LocalAddress() const;
  int LocalPort() const;
  std::string PeerAddress() const;

  // Reads what has arrived, at most `size` bytes, waiting at most timeoutMs
  // for the first byte. Returns 0 at the end of the stream; throws
  // SocketError on a time-out or an error.
  std::size_t Read(char* buffer, std::size_t size, int timeoutMs);
  // Writes all bytes; each wait for the peer to take more is at most
  // timeoutMs. Throws SocketError on a time-out or an error.
  void WriteAll(const char* data, std::size_t size, int timeoutMs);
  void WriteAll(const std::string& data, int timeoutMs) { WriteAll(data.data(), data.size(), timeoutMs); }

 private:
  explicit TSocket(int fd) : fd_(fd) {}
  FileDescriptor fd_;
};

}  // namespace keltrix
