// Round trips over the HDL-import link on 127.0.0.1: our client sends a
// frame, our server receives it and sends it back, and the client receives
// the answer. The baseline moves the same byte counts (20 and 1,024 bytes
// each way) between two bare connected POSIX sockets with blocking send and
// recv, in the same run and the same thread. Reported per round trip: ours,
// the baseline, their ratio (goal: within 2x) and the heap allocations of
// our round trips (goal: none).

#include "import_utils/common/native_client_impl.h"
#include "import_utils/common/native_server_impl.h"

#include "alloc_counter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

using namespace import_utils;
using Clock = std::chrono::steady_clock;
constexpr int kRoundTrips = 256;

// A TCP socket bound to a free port of the loopback address, which `a` then
// holds.
int boundToLoopback(sockaddr_in& a) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  a = sockaddr_in{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length);
  return s;
}

unsigned int freePort() {
  sockaddr_in a;
  ::close(boundToLoopback(a));
  return ntohs(a.sin_port);
}

unsigned int swapped(unsigned int p) { return ((p & 0xff) << 8) | ((p >> 8) & 0xff); }

// Two bare connected sockets on the loopback address, with the same socket
// options as the link's (none beyond the defaults).
struct BarePair {
  BarePair() {
    sockaddr_in a;
    int listener = boundToLoopback(a);
    ::listen(listener, 1);
    left = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(left, reinterpret_cast<sockaddr*>(&a), sizeof a);
    right = ::accept(listener, nullptr, nullptr);
    ::close(listener);
  }
  ~BarePair() {
    ::close(left);
    ::close(right);
  }
  int left, right;
};

bool sendAll(int s, const uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::send(s, p, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

bool receiveAll(int s, uint8_t* p, std::size_t n) {
  while (n > 0) {
    ssize_t k = ::recv(s, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= static_cast<std::size_t>(k);
  }
  return true;
}

void BM_RoundTripVsBare(benchmark::State& state) {
  const auto dataSize = static_cast<uint16_t>(state.range(0));
  const std::size_t frameBytes = 4 + dataSize;
  unsigned int port = swapped(freePort());
  native_server_impl server("127.0.0.1", port);
  native_client_impl client("127.0.0.1", port);
  if (server.setup() != ok || client.establish_connection() != ok || server.establish_connection() != ok) {
    state.SkipWithError("the link could not be set up");
    return;
  }
  BarePair bare;
  std::vector<uint8_t> data(dataSize, 0x3c), serverBuffer(max_data_size), clientBuffer(max_data_size);
  std::vector<uint8_t> bareBuffer(frameBytes, 0x3c);
  command_type request;
  request.code = 2;
  request.parameter = 1;
  request.data_size = dataSize;
  request.data = data.data();
  command_type atServer, atClient;
  atServer.data = serverBuffer.data();
  atClient.data = clientBuffer.data();

  double oursSeconds = 0, bareSeconds = 0;
  long oursAllocations = 0;
  bool failed = false;
  for (auto _ : state) {
    const alloc_counter::Scope counted;
    const auto t0 = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
      failed |= client.send_request(request) != ok;
      failed |= server.receive_request(atServer) != ok;
      failed |= server.send_response(atServer) != ok;
      failed |= client.receive_response(atClient) != ok;
    }
    const auto t1 = Clock::now();
    oursAllocations += static_cast<long>(counted.Count());
    for (int i = 0; i < kRoundTrips; ++i) {
      failed |= !sendAll(bare.left, bareBuffer.data(), frameBytes);
      failed |= !receiveAll(bare.right, bareBuffer.data(), frameBytes);
      failed |= !sendAll(bare.right, bareBuffer.data(), frameBytes);
      failed |= !receiveAll(bare.left, bareBuffer.data(), frameBytes);
    }
    const auto t2 = Clock::now();
    oursSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
  }
  if (failed || !atClient.complete || atClient.data_size != dataSize) {
    state.SkipWithError("a round trip failed");
    return;
  }
  const double trips = double(state.iterations()) * kRoundTrips;
  state.counters["ns_per_round_trip"] = oursSeconds / trips * 1e9;
  state.counters["bare_ns_per_round_trip"] = bareSeconds / trips * 1e9;
  state.counters["ratio"] = oursSeconds / bareSeconds;
  state.counters["allocations_per_round_trip"] = double(oursAllocations) / trips;
  client.close_connection();
  server.close_connection();
}
BENCHMARK(BM_RoundTripVsBare)->Arg(16)->Arg(1020)->UseManualTime();

} // namespace
