// Frames on the TCP stream of the HDL-import link, for both endpoints: the
// bytes a plain POSIX peer reads, frames that the peer splits or joins, a
// peer that goes away between or inside frames, and a peer that stops
// reading.

#include "import_utils/common/native_client_impl.h"
#include "import_utils/common/native_server_impl.h"

#include "alloc_counter.h"
#include "link_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <cstring>
#include <memory>

namespace import_utils {
namespace {

using namespace link_test;
using namespace std::chrono_literals;

// One of our endpoints connected to a plain socket of the test (the peer).
class Link {
public:
  // serverSide: our server accepted the peer; else our client connected to
  // the peer's listener. peerReceiveBuffer sets the peer's receive buffer.
  explicit Link(bool serverSide, int peerReceiveBuffer = 0) : serverSide_(serverSide) {
    // The plain socket gets p itself, while the endpoint gets the byte-swapped number, so that
    // both meet on one TCP port. With p = 8080 (0x1F90) the endpoint is given 0x901F = 36895.
    unsigned int p = freePort();
    if (serverSide) {
      server_ = std::make_unique<native_server_impl>("127.0.0.1", swapped(p));
      EXPECT_EQ(server_->setup(), ok);
      // All of this runs on one thread: setup has to leave the server listening, so that the
      // kernel can complete the peer's connect before establish_connection picks it up.
      peer = connectTo(p);
      if (peerReceiveBuffer > 0)
        ::setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &peerReceiveBuffer, sizeof peerReceiveBuffer);
      EXPECT_EQ(server_->establish_connection(), ok);
    } else {
      // The listener must exist before the client connects. The receive buffer is set on it
      // because accepted sockets inherit that size from their listener.
      listener_ = listenOn(p, peerReceiveBuffer);
      client_ = std::make_unique<native_client_impl>("127.0.0.1", swapped(p));
      EXPECT_EQ(client_->establish_connection(), ok);
      peer = acceptOne(listener_);
    }
    // A constructor cannot use the ASSERT macros, so a failed connection is reported here and the
    // test goes on with peer at -1.
    EXPECT_GE(peer, 0);
  }
  ~Link() {
    // The destructor body runs before the members are destroyed, so the peer's descriptors are
    // closed first and the endpoint goes last.
    if (peer >= 0) ::close(peer);
    if (listener_ >= 0) ::close(listener_);
  }
  const char* name() const { return serverSide_ ? "server" : "client"; }
  // Just one of server_ and client_ is set, so each forwarding method has to choose by
  // serverSide_; the other pointer is null.
  return_code send(const command_type& c) { return serverSide_ ? server_->send_response(c) : client_->send_request(c); }
  return_code receive(command_type& c) {
    return serverSide_ ? server_->receive_request(c) : client_->receive_response(c);
  }
  return_code close() { return serverSide_ ? server_->close_connection() : client_->close_connection(); }
  bool connected() const { return serverSide_ ? server_->is_connected() : client_->is_connected(); }
  std::string error() {
    std::string m;
    if (serverSide_) server_->get_last_error(m);
    else client_->get_last_error(m);
    return m;
  }
  void setClock(clock_source* clock) {
    if (serverSide_) server_->set_clock(clock);
    else client_->set_clock(clock);
  }
  void closePeer() {
    ::close(peer);
    // Forgetting the number keeps the destructor from closing it a second time, when it may
    // already belong to another file.
    peer = -1;
  }

  int peer = -1;

private:
  bool serverSide_;
  int listener_ = -1;
  std::unique_ptr<native_client_impl> client_;
  std::unique_ptr<native_server_impl> server_;
};

// A received frame: the decoded fields and the data it copied.
struct Received {
  return_code code;
  // Its data pointer is null by the time the caller sees it; the payload is in the separate copy
  // below.
  command_type command;
  Bytes data;
};

// Receives one frame into a temporary buffer of the largest data size and keeps a copy of the
// payload.
Received receiveOne(Link& link) {
  Received r;
  auto buffer = std::make_unique<uint8_t[]>(max_data_size);
  std::memset(buffer.get(), 0, max_data_size);
  r.command.data = buffer.get();
  r.code = link.receive(r.command);
  // The check of complete also guards the copy: an oversized frame reports a data_size of 1500,
  // which can exceed what the buffer holds.
  if (r.code == ok && r.command.complete) r.data.assign(buffer.get(), buffer.get() + r.command.data_size);
  // The buffer is freed on return, so the pointer must not leave with the result.
  r.command.data = nullptr;
  return r;
}

// Builds a frame as it travels: code, parameter, size with the low byte first, then the data. Size
// 1500 (0x05DC) gives the bytes DC 05, yet at most max_data_size data bytes follow. Data byte i is
// seed + 13 * i modulo 256, so seed 1 and size 3 give 1, 14, 27.
Bytes dataFrame(uint8_t code, uint8_t parameter, std::size_t size, uint8_t seed) {
  Bytes f = {code, parameter, static_cast<uint8_t>(size & 0xff), static_cast<uint8_t>(size >> 8)};
  for (std::size_t i = 0; i < std::min<std::size_t>(size, max_data_size); ++i)
    f.push_back(static_cast<uint8_t>(seed + i * 13));
  return f;
}

// The frame must have its four header bytes; a shorter one would put the start past the end.
Bytes payloadOf(const Bytes& frame) { return Bytes(frame.begin() + 4, frame.end()); }

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(LinkStream, ThePeerReadsTheFramesBytes) {
  for (bool serverSide : {false, true}) {
    Link link(serverSide);
    SCOPED_TRACE(link.name());
    std::vector<uint8_t> data(1500);
    // Neighbouring bytes differ, so a payload shifted by one place would not compare equal.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i ^ 0x5c);
    // The last column is the length expected on the wire. Codes 0 and 1 travel as a single byte, 5
    // and 7 add the parameter, and 2 and 6 have a four-byte header and data: 4 + 3 = 7, and for
    // size 1500 4 + 1020 = 1024.
    struct Case {
      int32_t code;
      uint8_t parameter;
      uint16_t size;
      std::size_t bytes;
    } cases[] = {{0, 1, 3, 1}, {1, 1, 3, 1}, {5, 2, 3, 2}, {7, 3, 3, 2}, {2, 4, 3, 7}, {6, 5, 1500, 1024}};
    for (const Case& c : cases) {
      command_type command;
      command.code = c.code;
      command.parameter = c.parameter;
      command.data_size = c.size;
      command.data = data.data();
      ASSERT_EQ(link.send(command), ok) << link.error();
      EXPECT_EQ(link.error(), "No error");
      Bytes got = readExactly(link.peer, c.bytes);
      ASSERT_EQ(got.size(), c.bytes) << "code " << c.code;
      EXPECT_EQ(got[0], c.code);
      if (c.bytes > 1) {
        EXPECT_EQ(got[1], c.parameter);
      }
      if (c.bytes > 2) {
        EXPECT_EQ(got[2] | (got[3] << 8), c.size) << "the size field carries the whole size";
        EXPECT_TRUE(std::equal(got.begin() + 4, got.end(), data.begin()));
      }
    }
    // A surplus byte after an earlier frame would already have shifted the next one; this wait
    // catches a surplus after the last.
    EXPECT_TRUE(readUntilQuiet(link.peer, 50ms).empty()) << "nothing beyond the frames";
  }
}

TEST(LinkStream, SplitAndJoinedFramesArriveWholeAndInOrder) {
  for (bool serverSide : {false, true}) {
    Link link(serverSide);
    SCOPED_TRACE(link.name());
    // Five frames of 1, 2, 7, 1 and 2 bytes go out in one write of 13 bytes, so the endpoint has
    // to find the boundaries itself.
    Bytes joined = concat({{0x00}, {0x05, 0x21}, dataFrame(2, 7, 3, 1), {0x01}, {0x07, 0x22}});
    Bytes trickled = dataFrame(3, 8, 40, 50);
    Bytes big = dataFrame(4, 9, 1020, 90);
    Bytes oversized = dataFrame(6, 10, 1500, 3);
    int peer = link.peer;
    // Declared after the link and the byte vectors, so that an ASSERT that leaves early joins the
    // thread before anything it uses is destroyed.
    Peer writer([&] {
      writeAll(peer, joined);
      for (uint8_t b : trickled) {
        writeAll(peer, {b});
        std::this_thread::sleep_for(1ms);
      }
      // The first cut falls inside the header, between the parameter and the size; the second
      // falls 496 bytes into the data.
      writeAll(peer, Bytes(big.begin(), big.begin() + 2));
      std::this_thread::sleep_for(5ms);
      writeAll(peer, Bytes(big.begin() + 2, big.begin() + 500));
      std::this_thread::sleep_for(5ms);
      // The rest of the big frame together with the start of the next one.
      writeAll(peer, concat({Bytes(big.begin() + 500, big.end()), Bytes(oversized.begin(), oversized.begin() + 3)}));
      std::this_thread::sleep_for(5ms);
      // The one-byte frame behind the oversized one shows that the reader is still in step after
      // skipping data it does not deliver.
      writeAll(peer, concat({Bytes(oversized.begin() + 3, oversized.end()), {0x00}}));
    });
    struct Expected {
      int32_t code;
      uint8_t parameter;
      bool complete;
      Bytes data;
    } expected[] = {
        {0, 0, false, {}},
        {5, 0x21, false, {}},
        {2, 7, true, {1, 14, 27}},
        {1, 0, false, {}},
        {7, 0x22, false, {}},
        {3, 8, true, payloadOf(trickled)},
        {4, 9, true, payloadOf(big)},
        {6, 10, false, {}},
        {0, 0, false, {}},
    };
    for (const Expected& e : expected) {
      Received r = receiveOne(link);
      ASSERT_EQ(r.code, ok) << link.error();
      EXPECT_TRUE(r.command.valid);
      EXPECT_EQ(r.command.code, e.code);
      // Frames with codes 0 and 1 have no parameter byte, so nothing is expected of that field.
      if (e.code != 0 && e.code != 1) {
        EXPECT_EQ(r.command.parameter, e.parameter) << "code " << e.code;
      }
      EXPECT_EQ(r.command.complete, e.complete) << "code " << e.code;
      EXPECT_EQ(r.data, e.data) << "code " << e.code;
      // The data is not delivered, but the size announced in the header still reaches the caller.
      if (e.code == 6) {
        EXPECT_EQ(r.command.data_size, 1500);
      }
    }
    writer.join();
  }
}

TEST(LinkStream, APeerThatClosesBetweenOrInsideFrames) {
  // The second tail announces eight data bytes and brings two; the third has a code that needs a
  // parameter byte, which does not come.
  struct Case {
    const char* name;
    Bytes tail; // written after two whole frames, before the close
  } cases[] = {{"between frames", {}}, {"inside a frame", {0x02, 0x00, 0x08, 0x00, 1, 2}}, {"inside a header", {0x05}}};
  for (bool serverSide : {false, true}) {
    for (const Case& c : cases) {
      Link link(serverSide);
      SCOPED_TRACE(std::string(link.name()) + ", " + c.name);
      Bytes first = dataFrame(2, 1, 5, 9);
      // The endpoint has sent nothing, so closing the peer with no unread input ends the stream in
      // an orderly way and the bytes written here stay readable.
      ASSERT_TRUE(writeAll(link.peer, concat({first, {0x07, 0x44}, c.tail})));
      link.closePeer();
      std::this_thread::sleep_for(10ms);
      // The frames that arrived whole come first.
      Received r1 = receiveOne(link);
      ASSERT_EQ(r1.code, ok);
      EXPECT_EQ(r1.data, payloadOf(first));
      Received r2 = receiveOne(link);
      ASSERT_EQ(r2.code, ok);
      EXPECT_EQ(r2.command.code, 7);
      EXPECT_EQ(r2.command.parameter, 0x44);

      // Taken just before the receive that meets the end of the stream, so that the difference
      // between the two sets is the endpoint's socket.
      std::set<int> before = openDescriptors();
      Received r3 = receiveOne(link);
      EXPECT_EQ(r3.code, connection_dropped);
      EXPECT_EQ(link.error(), "Connection dropped");
      EXPECT_FALSE(link.connected());
      std::set<int> after = openDescriptors();
      ASSERT_EQ(after.size() + 1, before.size()) << "the dropped socket is closed";
      int gone = -1;
      for (int fd : before)
        if (!after.count(fd)) gone = fd;

      // Another file takes the number; the endpoint must leave it alone.
      int other = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      // The system hands out the lowest free number, which is often the one just released; if not,
      // dup2 puts the file there.
      ASSERT_GE(other, 0);
      if (other != gone) {
        ASSERT_EQ(::dup2(other, gone), gone);
        ::close(other);
      }

      command_type command;
      command.code = 0;
      EXPECT_EQ(link.send(command), failed);
      EXPECT_EQ(link.error(), "Socket is not connected");
      EXPECT_EQ(receiveOne(link).code, failed);
      EXPECT_EQ(link.error(), "Socket is not connected");
      EXPECT_EQ(link.close(), ok);
      // Had the endpoint kept the old number and closed it again, /dev/null would be closed now
      // and fcntl would return -1.
      EXPECT_NE(::fcntl(gone, F_GETFD), -1) << "the reused number survives close_connection";
      ::close(gone);
    }
  }
}

TEST(LinkStream, SendingToAPeerThatHasGoneFailsWithTheSystemsText) {
  for (bool serverSide : {false, true}) {
    Link link(serverSide);
    SCOPED_TRACE(link.name());
    link.closePeer();
    std::vector<uint8_t> data(100, 1);
    command_type command;
    command.code = 2;
    command.data_size = 100;
    command.data = data.data();
    return_code result = ok;
    // The first sends may still be taken by the local stack; the peer's
    // reset then turns up as the error of a later one.
    for (int attempt = 0; attempt < 200 && result == ok; ++attempt) {
      result = link.send(command);
      if (result == ok) std::this_thread::sleep_for(1ms);
    }
    // Which of the two results appears depends on when the peer's end or reset is noticed, so both
    // are accepted, each with its own text.
    ASSERT_TRUE(result == send_failed || result == connection_dropped) << result;
    std::string message = link.error();
    if (result == send_failed) {
      EXPECT_TRUE(message == std::strerror(EPIPE) || message == std::strerror(ECONNRESET)) << message;
    } else {
      EXPECT_EQ(message, "Connection dropped");
    }
    // Still running: no SIGPIPE ended the process. Closing the broken
    // connection leaves the endpoint unconnected.
    link.close();
    EXPECT_FALSE(link.connected());
  }
}

TEST(LinkStream, ClosingAResetConnectionFailsButFreesTheSocket) {
  for (bool serverSide : {false, true}) {
    Link link(serverSide);
    SCOPED_TRACE(link.name());
    // The peer goes away with a frame unread: its side answers with a reset.
    command_type command;
    command.code = 5;
    ASSERT_EQ(link.send(command), ok);
    // The frame must be in the peer's receive queue before the close, because it is the unread
    // data that makes the system send a reset.
    std::this_thread::sleep_for(10ms);
    link.closePeer();
    std::this_thread::sleep_for(10ms);
    std::set<int> before = openDescriptors();
    EXPECT_EQ(link.close(), failed);
    EXPECT_EQ(link.error(), std::strerror(ENOTCONN));
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(openDescriptors().size() + 1, before.size()) << "the socket is closed all the same";
    // The failed close has already dropped the socket, so a second one finds nothing to do.
    EXPECT_EQ(link.close(), ok);
  }
}

TEST(LinkStream, ASendToAPeerThatStopsReadingEndsAtTheTimeLimit) {
  for (bool serverSide : {false, true}) {
    // The small receive buffer lets the unread frames back up into the sender after a modest
    // amount of data.
    Link link(serverSide, 4096);
    SCOPED_TRACE(link.name());
    // Each wait moves this clock on by seven seconds but blocks for a millisecond, so the time
    // limit is reached without a real minute passing.
    FakeClock clock;
    link.setClock(&clock);
    std::vector<uint8_t> data(max_data_size, 0x77);
    command_type command;
    command.code = 2;
    command.data_size = max_data_size;
    command.data = data.data();
    return_code result = ok;
    long frames = 0;
    int waitsBefore = 0;
    // The bound ends the test with a failure if sending never blocks. The wait count is taken
    // afresh before each send, so that the waits of earlier, successful sends are left out.
    while (result == ok && frames < 1'000'000) {
      waitsBefore = clock.waits();
      result = link.send(command);
      if (result == ok) ++frames;
    }
    EXPECT_EQ(result, timed_out) << "after " << frames << " frames";
    EXPECT_EQ(link.error(), "Data could not be sent within time limit");
    // Eight waits make 56 seconds, still inside the minute; the ninth makes 63 and ends the send.
    EXPECT_EQ(clock.waits() - waitsBefore, 9) << "one minute of seven-second waits";
    EXPECT_GT(frames, 0);
    if (!link.connected()) {
      // Part of the frame had gone out: the stream is closed, not left
      // half-written.
      EXPECT_EQ(link.send(command), failed);
      EXPECT_EQ(link.error(), "Socket is not connected");
    }
  }
}

} // namespace
} // namespace import_utils

namespace import_utils {
namespace {

// Frames are built in and read from the endpoints' own buffers: once the
// link is up, round trips take nothing from the heap.
TEST(LinkStream, RoundTripsAllocateNothing) {
  unsigned int p = swapped(freePort());
  native_server_impl server("127.0.0.1", p);
  native_client_impl client("127.0.0.1", p);
  ASSERT_EQ(server.setup(), ok);
  // The client connects before the server accepts, all on one thread, so setup must already have
  // the server listening.
  ASSERT_EQ(client.establish_connection(), ok);
  ASSERT_EQ(server.establish_connection(), ok);
  std::vector<uint8_t> data(max_data_size, 0x21), atServer(max_data_size), atClient(max_data_size);
  command_type request, received, answer;
  request.code = 2;
  request.data = data.data();
  received.data = atServer.data();
  answer.data = atClient.data();
  for (uint16_t size : {16, 1020}) {
    request.data_size = size;
    int failures = 0;
    // Counting starts after the connection and the vectors are made. Failures are added up as
    // numbers inside the loop, so that no test macro runs while allocations are counted.
    alloc_counter::Scope counted;
    for (int i = 0; i < 100; ++i) {
      failures += client.send_request(request) != ok;
      failures += server.receive_request(received) != ok;
      // The server answers with the command it has just received, whose data pointer still refers
      // to atServer, so the payload makes the full round trip.
      failures += server.send_response(received) != ok;
      failures += client.receive_response(answer) != ok;
      failures += !answer.complete || answer.data_size != size;
    }
    // Read before the EXPECT lines, whose own work could allocate.
    std::size_t allocations = counted.Count();
    EXPECT_EQ(failures, 0) << size;
    EXPECT_EQ(allocations, 0u) << size << " data bytes";
  }
}

} // namespace
} // namespace import_utils
