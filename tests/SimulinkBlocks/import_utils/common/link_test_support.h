#pragma once
// Helpers of the HDL-import link's tests: free loopback ports and their
// byte-swapped form, plain POSIX sockets for the peer written in each test, a
// peer thread, and a fake clock.

#include "import_utils/common/native_base.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace link_test {

using Bytes = std::vector<uint8_t>;

// A TCP port on 127.0.0.1 that was free a moment ago.
inline unsigned int freePort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(s);
  return ntohs(a.sin_port);
}

// The port number to give an endpoint so that it uses TCP port p: the link
// puts the number into the socket address unconverted.
inline unsigned int swapped(unsigned int p) { return ((p & 0xff) << 8) | ((p >> 8) & 0xff); }

inline sockaddr_in loopback(unsigned int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// A plain listening socket on 127.0.0.1:port (-1 on failure).
inline int listenOn(unsigned int port, int receiveBuffer = 0) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (receiveBuffer > 0) ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in a = loopback(port);
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

// Accepts one connection within ten seconds (-1 on none).
inline int acceptOne(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (::poll(&p, 1, 10000) != 1) return -1;
  return ::accept(listener, nullptr, nullptr);
}

// A plain connection to 127.0.0.1:port, retried for up to ten seconds while
// the other side is not yet listening (-1 on failure).
inline int connectTo(unsigned int port) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(port);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return s;
    ::close(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

inline bool writeAll(int s, const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(s, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads exactly n bytes, waiting at most ten seconds for each piece; fewer
// when the stream ends or the wait runs out.
inline Bytes readExactly(int s, size_t n) {
  Bytes bytes;
  while (bytes.size() < n) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) break;
    uint8_t buffer[4096];
    ssize_t got = ::recv(s, buffer, std::min(sizeof buffer, n - bytes.size()), 0);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// Everything that arrives until the stream stays quiet for `quiet`.
inline Bytes readUntilQuiet(int s, std::chrono::milliseconds quiet) {
  Bytes bytes;
  while (true) {
    pollfd p{s, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(quiet.count())) != 1) break;
    uint8_t buffer[65536];
    ssize_t got = ::recv(s, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  return bytes;
}

// Runs the peer's part in a second thread, joined when the object ends.
class Peer {
public:
  explicit Peer(std::function<void()> body) : thread_(std::move(body)) {}
  ~Peer() { join(); }
  void join() {
    if (thread_.joinable()) thread_.join();
  }

private:
  std::thread thread_;
};

// A clock that stands still until a wait asks how long to block: then it
// moves on by `step` and the wait blocks for a millisecond.
class FakeClock : public import_utils::clock_source {
public:
  explicit FakeClock(std::chrono::nanoseconds step = std::chrono::seconds(7)) : step_(step) {}
  std::chrono::nanoseconds now() override { return std::chrono::nanoseconds(now_.load()); }
  int poll_timeout(std::chrono::nanoseconds) override {
    now_ += step_.count();
    ++waits_;
    return 1;
  }
  void set(std::chrono::nanoseconds t) { now_ = t.count(); }
  int waits() const { return waits_; }

private:
  std::chrono::nanoseconds step_;
  std::atomic<int64_t> now_{0};
  std::atomic<int> waits_{0};
};

// The open file descriptors of the process.
std::set<int> openDescriptors();

} // namespace link_test
