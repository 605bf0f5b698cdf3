// The endpoints of the HDL-import link: parameters and the port rule, address
// and set-up errors with their messages, time limits on a fake clock, and the
// server's listening and accepted sockets. Peers are plain POSIX sockets on
// 127.0.0.1; an endpoint given the byte-swapped port p uses TCP port p.

#include "import_utils/common/native_client_impl.h"
#include "import_utils/common/native_server_impl.h"

#include "link_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <type_traits>

namespace import_utils {
namespace {

using namespace link_test;
using namespace std::chrono_literals;

// Endpoints own their buffers and sockets: copying one would share them.
static_assert(!std::is_copy_constructible_v<native_client_impl>);
static_assert(!std::is_copy_assignable_v<native_client_impl>);
static_assert(!std::is_copy_constructible_v<native_server_impl>);
static_assert(!std::is_copy_assignable_v<native_server_impl>);
static_assert(!std::is_copy_constructible_v<native_base>);
// The abstract endpoints are copied by value fields.
static_assert(std::is_copy_assignable_v<client> && std::is_copy_assignable_v<server>);

// The text starts as "unset", so a get_last_error that writes nothing shows up as a mismatch
// instead of passing for an empty message. The two overloads are chosen by the abstract base,
// client or server, of the endpoint passed in.
std::string lastError(client& c) {
  std::string m = "unset";
  c.get_last_error(m);
  return m;
}
std::string lastError(server& s) {
  std::string m = "unset";
  s.get_last_error(m);
  return m;
}

// A clock whose waits move it to the next scripted elapsed time (the test
// fails if a wait asks for more times than scripted).
class ScriptedClock : public clock_source {
public:
  explicit ScriptedClock(std::deque<std::chrono::nanoseconds> times) : times_(std::move(times)) {}
  std::chrono::nanoseconds now() override { return now_; }
  // Time stands still between waits and moves only here, so a transfer sees exactly the scripted
  // elapsed times. These are absolute positions counted from 0, not steps: 30s, 59s, 60s means the
  // third wait ends at 60 s. The result is in milliseconds, so a scripted wait really blocks for
  // about 1 ms.
  int poll_timeout(std::chrono::nanoseconds left) override {
    // Recorded before the script is checked, so an unscripted wait is counted too and the size of
    // the list is the true number of waits.
    lefts.push_back(left);
    if (times_.empty()) {
      ADD_FAILURE() << "more waits than scripted";
      // An hour lies beyond the limits the table uses (at most 5 minutes), so a receive loop that
      // waits too often still times out instead of running on.
      now_ += 1h;
    } else {
      now_ = times_.front();
      times_.pop_front();
    }
    return 1;
  }
  std::vector<std::chrono::nanoseconds> lefts;

private:
  std::deque<std::chrono::nanoseconds> times_;
  std::chrono::nanoseconds now_{0};
};

TEST(LinkEndpoints, DefaultsAndParameters) {
  native_client_impl c;
  EXPECT_EQ(c.get_address(), "127.0.0.1");
  EXPECT_EQ(c.get_port_number(), 4242u);
  EXPECT_EQ(c.get_timeout_value(), 1u);
  EXPECT_FALSE(c.is_connected());
  native_server_impl s;
  EXPECT_EQ(s.get_address(), "127.0.0.1");
  EXPECT_EQ(s.get_port_number(), 4242u);
  EXPECT_EQ(s.get_timeout_value(), 1u);
  EXPECT_FALSE(s.is_connected());

  native_client_impl c2("10.1.2.3", 77);
  EXPECT_EQ(c2.get_address(), "10.1.2.3");
  EXPECT_EQ(c2.get_port_number(), 77u);
  EXPECT_EQ(c2.get_timeout_value(), 1u);
  c2.set_timeout_value(9);
  EXPECT_EQ(c2.get_timeout_value(), 9u);
  native_server_impl s3("10.1.2.3", 78, 5);
  EXPECT_EQ(s3.get_port_number(), 78u);
  EXPECT_EQ(s3.get_timeout_value(), 5u);
  EXPECT_EQ(lastError(c), "No error");
  EXPECT_EQ(lastError(s), "No error");
}

TEST(LinkEndpoints, ThePortNumberGoesIntoTheAddressUnconverted) {
  // 4242 is 0x1092: on this little-endian machine the TCP port is 0x9210.
  EXPECT_EQ(swapped(4242), 37392u);
  unsigned int p = freePort();
  native_server_impl s("127.0.0.1", swapped(p));
  ASSERT_EQ(s.setup(), ok) << lastError(s);
  // The kernel completes the handshake for a listening socket before anyone accepts, so one thread
  // can connect first and let the server pick up the waiting connection afterwards. The client
  // check below relies on the same: its listener never accepts.
  int peer = connectTo(p);
  ASSERT_GE(peer, 0) << "the server listens on TCP port " << p;
  EXPECT_EQ(s.establish_connection(), ok) << lastError(s);
  ::close(peer);

  unsigned int q = freePort();
  int listener = listenOn(q);
  ASSERT_GE(listener, 0);
  native_client_impl c("127.0.0.1", swapped(q));
  EXPECT_EQ(c.establish_connection(), ok) << "the client connects to TCP port " << q << ": " << lastError(c);
  ::close(listener);
}

TEST(LinkEndpoints, AddressesThatAreNotOneConcreteDottedAddressAreRefused) {
  struct Case {
    const char* address;
    return_code code;
  } cases[] = {
      {"0.0.0.0", no_concrete_address},
      {"localhost", invalid_address},
      {"255.255.255.255", invalid_address},
      {"", invalid_address},
      {"127.1", invalid_address},            // shorthand of 127.0.0.1
      {"0177.0.0.1", invalid_address},       // octal: would be 127.0.0.1
      {"0x7f.0.0.1", invalid_address},       // hexadecimal
      {"127.0.0.1 10.0.0.1", invalid_address}, // trailing text
      {"256.0.0.1", invalid_address},
  };
  unsigned int port = swapped(freePort());
  for (const Case& c : cases) {
    native_client_impl client(c.address, port);
    EXPECT_EQ(client.establish_connection(), c.code) << c.address;
    EXPECT_FALSE(client.is_connected());
    native_server_impl server(c.address, port);
    EXPECT_EQ(server.setup(), c.code) << c.address;
    // The code is failed and not timed_out: without a listening socket the server gives up instead
    // of waiting for its time limit.
    EXPECT_EQ(server.establish_connection(), failed) << c.address << ": nothing listens";
    if (c.code == no_concrete_address) {
      EXPECT_EQ(lastError(client), "No concrete address is specified");
    }
  }
  // A fresh server is needed for the message: in the loop, establish_connection runs after setup
  // and replaces the address error with its own "Listening socket was not setup".
  native_server_impl server("0.0.0.0", port);
  server.setup();
  EXPECT_EQ(lastError(server), "No concrete address is specified");
}

TEST(LinkEndpoints, SetupErrors) {
  unsigned int p = freePort();
  // The plain listener keeps the port taken, so the server's bind fails. Each failing call then
  // leaves its own message: first the system's text for the bind, then the endpoint's text for the
  // absent listening socket.
  int holder = listenOn(p);
  ASSERT_GE(holder, 0);
  native_server_impl s("127.0.0.1", swapped(p));
  EXPECT_EQ(s.setup(), bind_failed);
  EXPECT_EQ(lastError(s), "Address already in use");
  EXPECT_EQ(s.establish_connection(), failed);
  EXPECT_EQ(lastError(s), "Listening socket was not setup");
  ::close(holder);

  native_server_impl never("127.0.0.1", swapped(freePort()));
  EXPECT_EQ(never.establish_connection(), failed);
  EXPECT_EQ(lastError(never), "Listening socket was not setup");

  // Nothing listens: the client's connect is refused.
  native_client_impl c("127.0.0.1", swapped(freePort()));
  EXPECT_EQ(c.establish_connection(), connect_failed);
  EXPECT_EQ(lastError(c), "Connection refused");
  EXPECT_FALSE(c.is_connected());
}

TEST(LinkEndpoints, WithoutAFreeDescriptorNoSocketIsMade) {
  native_server_impl s("127.0.0.1", swapped(freePort()));
  native_client_impl c("127.0.0.1", swapped(freePort()));
  // The same calls, with nothing to connect, while descriptors are still
  // free: the sanitized build checks an object's dynamic type on its first
  // calls by reading memory through a pipe, which needs two descriptors.
  EXPECT_EQ(s.establish_connection(), failed);
  EXPECT_FALSE(c.is_connected());
  lastError(s);
  lastError(c);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // No descriptor above the highest open one may be made, and the free ones
  // below it are taken.
  rlimit tight = saved;
  // The limit is one more than the highest descriptor number allowed: with 7 as the highest open
  // one it becomes 8, and only 0 to 7 may exist. Only the soft limit is lowered, so it can be
  // raised again below without privileges.
  tight.rlim_cur = static_cast<rlim_t>(*openDescriptors().rbegin() + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  // Each open takes the lowest free number, so the loop fills the gaps and stops when open fails
  // for want of a descriptor.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
  // Results and messages are kept in locals and checked only after the fillers are closed and the
  // limit is restored. An ASSERT in between would return early and leave the rest of the test
  // program without descriptors.
  return_code server = s.setup(), client = c.establish_connection();
  std::string serverError = lastError(s), clientError = lastError(c);
  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(server, socket_failed);
  EXPECT_EQ(serverError, "Too many open files");
  EXPECT_EQ(client, socket_failed);
  EXPECT_EQ(clientError, "Too many open files");
  EXPECT_FALSE(c.is_connected());
  EXPECT_EQ(s.establish_connection(), failed) << "no listening socket";
}

TEST(LinkEndpoints, TransfersNeedAConnection) {
  uint8_t buffer[max_data_size];
  command_type command;
  // Code 0 is a frame of a single byte without parameter or data, so the refusals below come from
  // the absent connection and not from the command.
  command.code = 0;
  command.data = buffer;
  native_client_impl c;
  EXPECT_EQ(c.send_request(command), failed);
  EXPECT_EQ(lastError(c), "Socket is not connected");
  EXPECT_EQ(c.receive_response(command), failed);
  EXPECT_EQ(lastError(c), "Socket is not connected");
  EXPECT_EQ(c.close_connection(), ok);
  native_server_impl s("127.0.0.1", swapped(freePort()));
  // Listening is not being connected: after setup alone, both transfers must still be refused.
  ASSERT_EQ(s.setup(), ok);
  EXPECT_EQ(s.send_response(command), failed);
  EXPECT_EQ(lastError(s), "Socket is not connected");
  EXPECT_EQ(s.receive_request(command), failed);
  EXPECT_EQ(lastError(s), "Socket is not connected");
  EXPECT_EQ(s.close_connection(), ok);
}

TEST(LinkEndpoints, ASuccessfulTransferClearsTheLastError) {
  unsigned int p = freePort();
  native_server_impl s("127.0.0.1", swapped(p));
  ASSERT_EQ(s.setup(), ok);
  native_client_impl c("127.0.0.1", swapped(p));
  command_type command;
  command.code = 1;
  c.send_request(command);
  ASSERT_EQ(lastError(c), "Socket is not connected");
  ASSERT_EQ(c.establish_connection(), ok);
  ASSERT_EQ(s.establish_connection(), ok);
  // The test never receives this response on the client's side; the request sent next must succeed
  // all the same.
  s.send_response(command);
  EXPECT_EQ(c.send_request(command), ok);
  EXPECT_EQ(lastError(c), "No error");

  native_server_impl other("127.0.0.1", swapped(freePort()));
  other.establish_connection();
  ASSERT_EQ(lastError(other), "Listening socket was not setup");
  // No data buffer is set: a code 1 frame is complete in its single byte and carries nothing to
  // copy.
  command_type received;
  EXPECT_EQ(s.receive_request(received), ok);
  EXPECT_EQ(received.code, 1);
  EXPECT_EQ(lastError(s), "No error");
}

TEST(LinkEndpoints, NoIncomingConnectionEndsAtTheTimeLimit) {
  native_server_impl s("127.0.0.1", swapped(freePort()));
  FakeClock clock;
  // The endpoint is handed a pointer to a local clock that is destroyed before it, so its
  // destructor must not use the clock.
  s.set_clock(&clock);
  ASSERT_EQ(s.setup(), ok);
  EXPECT_EQ(s.establish_connection(), timed_out);
  EXPECT_EQ(lastError(s), "No connection is received withing time limit");
  EXPECT_FALSE(s.is_connected());
  // One minute in seven-second steps: nine waits.
  EXPECT_EQ(clock.waits(), 9);
}

// A client connected to a plain listener that never sends.
struct SilentPeer {
  explicit SilentPeer(unsigned int timeout) : port(freePort()), listener(listenOn(port)),
    endpoint("127.0.0.1", swapped(port), timeout) {}
  // The body runs before the members are destroyed, so the listener closes first and the
  // endpoint's own socket after it.
  ~SilentPeer() { ::close(listener); }
  // The declaration order matters, as members are initialised in it: the listener and the endpoint
  // both need the port chosen first.
  unsigned int port;
  int listener;
  native_client_impl endpoint;
};

// The limit is over as soon as the elapsed time equals it: 59'999 ms still waits, 60 s does not. A
// limit of 0 counts as one minute, hence the max with 1 in the checks.
TEST(LinkEndpoints, TheTimeLimitIsElapsedMinutes) {
  using ns = std::chrono::nanoseconds;
  struct Case {
    unsigned int limit;
    std::deque<ns> times; // elapsed time after each wait; the last one ends the wait
  } cases[] = {
      {1, {59'999ms, 60s}},
      {0, {59'999ms, 60s}},
      {1, {30s, 59s, 60s}},
      {2, {60s, 119'999ms, 120s}},
      {5, {299s, 300s}},
  };
  for (const Case& c : cases) {
    SilentPeer peer(c.limit);
    ASSERT_EQ(peer.endpoint.establish_connection(), ok);
    // The clock takes its own copy of the times, since it empties its queue while the row is still
    // read below. It is installed after connecting, so that only the waits of the receive use up
    // the script.
    ScriptedClock clock(c.times);
    std::size_t waits = c.times.size();
    peer.endpoint.set_clock(&clock);
    uint8_t buffer[max_data_size];
    command_type command;
    command.data = buffer;
    EXPECT_EQ(peer.endpoint.receive_response(command), timed_out) << "limit " << c.limit;
    EXPECT_EQ(lastError(peer.endpoint), "No data is received withing time limit");
    EXPECT_EQ(clock.lefts.size(), waits) << "limit " << c.limit << ": the wait ended at the last scripted time";
    // Each wait blocks for the time left, not for a fixed slice.
    if (!clock.lefts.empty()) {
      EXPECT_EQ(clock.lefts[0], std::chrono::minutes(std::max(c.limit, 1u)));
    }
    if (clock.lefts.size() > 1) {
      // With limit 2 and a first wait ending at 60 s, 120 s - 60 s = 60 s are left. With limit 1
      // and 59'999 ms it is a single millisecond.
      EXPECT_EQ(clock.lefts[1], std::chrono::minutes(std::max(c.limit, 1u)) - c.times.front());
    }
    // A time-out leaves the connection as it was.
    EXPECT_TRUE(peer.endpoint.is_connected());
  }
}

TEST(LinkEndpoints, TheRealClockBlocksForTheTimeLeft) {
  // The steady clock's poll time covers the whole time left, rounded up.
  steady_clock_source clock;
  EXPECT_EQ(clock.poll_timeout(std::chrono::nanoseconds(0)), 0);
  // A negative timeout makes poll wait without end, so time already overrun must become 0.
  EXPECT_EQ(clock.poll_timeout(std::chrono::nanoseconds(-5)), 0);
  // Rounding down would give 0, and a caller with a fraction of a millisecond left would spin
  // instead of blocking.
  EXPECT_EQ(clock.poll_timeout(std::chrono::nanoseconds(1)), 1);
  EXPECT_EQ(clock.poll_timeout(std::chrono::minutes(1)), 60000);
  // A year is 31,536,000,000 ms, more than an int holds, so the value is capped rather than
  // wrapped.
  EXPECT_EQ(clock.poll_timeout(std::chrono::hours(24 * 365)), INT_MAX);
  auto a = clock.now();
  std::this_thread::sleep_for(2ms);
  EXPECT_GE(clock.now() - a, 2ms);
}

TEST(LinkEndpoints, TheServerAcceptsAgainAfterAClosedConnection) {
  unsigned int p = freePort();
  native_server_impl s("127.0.0.1", swapped(p));
  ASSERT_EQ(s.setup(), ok);
  for (int round = 0; round < 3; ++round) {
    native_client_impl c("127.0.0.1", swapped(p));
    ASSERT_EQ(c.establish_connection(), ok) << round;
    ASSERT_EQ(s.establish_connection(), ok) << round << ": " << lastError(s);
    EXPECT_TRUE(s.is_connected());
    // No second peer is waiting here, so a server that tried to accept again would sit until its
    // time limit.
    EXPECT_EQ(s.establish_connection(), ok) << "connected: ok at once";
    command_type request;
    request.code = 5;
    // The round number travels as the parameter, so a request left over from an earlier round
    // would be noticed.
    request.parameter = static_cast<uint8_t>(round);
    ASSERT_EQ(c.send_request(request), ok);
    command_type received;
    ASSERT_EQ(s.receive_request(received), ok);
    EXPECT_EQ(received.parameter, round);
    EXPECT_EQ(s.close_connection(), ok);
    EXPECT_FALSE(s.is_connected());
    EXPECT_EQ(c.close_connection(), ok);
    EXPECT_FALSE(c.is_connected());
  }
}

TEST(LinkEndpoints, ASecondSetupReplacesTheListeningSocket) {
  // Taken before the server exists and compared after the inner block has destroyed it; the peer
  // is closed by hand, so a difference would be a socket the server left open.
  std::set<int> before = openDescriptors();
  unsigned int p = freePort();
  {
    native_server_impl s("127.0.0.1", swapped(p));
    ASSERT_EQ(s.setup(), ok);
    // Binding the same port again succeeds only when the first socket is gone.
    ASSERT_EQ(s.setup(), ok) << lastError(s);
    ASSERT_EQ(s.setup(), ok) << lastError(s);
    // Three setups may leave just one more descriptor open than before, the current listening
    // socket.
    EXPECT_EQ(openDescriptors().size(), before.size() + 1);
    int peer = connectTo(p);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(s.establish_connection(), ok);
    ::close(peer);
  }
  EXPECT_EQ(openDescriptors(), before) << "the server's sockets are closed with it";
}

TEST(LinkEndpoints, SocketsAreNotInheritedByStartedPrograms) {
  unsigned int p = freePort();
  native_server_impl s("127.0.0.1", swapped(p));
  std::set<int> before = openDescriptors();
  ASSERT_EQ(s.setup(), ok);
  native_client_impl c("127.0.0.1", swapped(p));
  ASSERT_EQ(c.establish_connection(), ok);
  ASSERT_EQ(s.establish_connection(), ok);
  std::set<int> after = openDescriptors();
  int count = 0;
  for (int fd : after) {
    if (before.count(fd)) continue;
    ++count;
    // On Linux an accepted socket does not take over the close-on-exec flag of its listening
    // socket, so the flag has to be set for each of the three separately.
    EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
  }
  EXPECT_EQ(count, 3) << "listening, accepted and connected socket";
}

} // namespace
} // namespace import_utils
