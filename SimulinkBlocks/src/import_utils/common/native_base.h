#pragma once
// The socket machinery that the client and the server of the HDL-import link
// share: the transfer buffers, error recording, time limits, and sending and
// receiving whole frames.
//
// One receive takes exactly one frame off the TCP stream: the frame's length
// follows from its first bytes, bytes of the next frame stay for the next
// receive, and a frame that arrives in pieces is joined within the time limit
// (bytes received before a time-out are kept). Waits block in poll for the
// time left. A time limit of L minutes passes after L minutes of elapsed time
// on a monotonic clock; 0 counts as 1.

#include "import_utils/common/types.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <netinet/in.h>

namespace import_utils {

// The time source of the link's time limits: a monotonic clock, and how long
// one wait may block in poll with a given time left. Tests replace it.
class clock_source {
public:
  virtual ~clock_source();
  virtual std::chrono::nanoseconds now() = 0;
  // Milliseconds to block in poll while `left` remains (0: do not block).
  virtual int poll_timeout(std::chrono::nanoseconds left) = 0;
};

// The steady clock; poll blocks for the whole time left (rounded up).
class steady_clock_source : public clock_source {
public:
  std::chrono::nanoseconds now() override;
  int poll_timeout(std::chrono::nanoseconds left) override;
};

class native_base {
public:
  native_base();
  virtual ~native_base();
  native_base(const native_base&) = delete;
  native_base& operator=(const native_base&) = delete;

  // Replaces the clock of the time limits (null: the steady clock). The
  // clock must outlive its use.
  void set_clock(clock_source* clock);

protected:
  // Start-up and clean-up of the socket layer: bookkeeping only.
  int startup();
  void cleanup();
  bool started() const { return started_; }
  static int make_nonblocking(int socket);

  // Time limits, in minutes, from the start of the current wait.
  void set_start_time();
  bool timeout_expired(unsigned int minutes);
  // The last system error is the would-block error.
  static bool try_again();

  void clear_error_status();
  void set_error_message(const std::string& message);
  // Records the last system error (errno); an error code of 0 records nothing.
  void set_error_message();
  void copy_error(std::string& message) const;

  // Converts a dotted IPv4 address and a port into `address` and opens a TCP
  // socket for it. The port's low 16 bits go in as they lie in memory,
  // without conversion to network byte order. ok with `socket` open, else
  // invalid_address (also for 255.255.255.255), no_concrete_address (0.0.0.0)
  // or socket_failed, with the message recorded.
  return_code open_socket(const std::string& address_text, unsigned int port_number, sockaddr_in& address,
                          int& socket);

  // Shuts `socket` down in direction `how` and closes it (also when the
  // shutdown failed); `socket` becomes invalid. ok, or failed with the system
  // error recorded unless an error is recorded already.
  return_code close_connection(int& socket, int how);

  // The send and receive operations of an endpoint: clear the error status,
  // answer failed with "Socket is not connected" unless `connected`, else
  // send or receive one frame; `connected` is cleared when the transfer
  // closed the socket.
  return_code send_frame(bool& connected, int& socket, const command_type& command, unsigned int minutes);
  return_code receive_frame(bool& connected, int& socket, command_type& command, unsigned int minutes);

  // Encodes and sends one frame on `socket`. A send that keeps hitting
  // would-block ends with timed_out when the time limit has passed; when part
  // of the frame had gone out by then, the stream can no longer be read as
  // frames, and the socket is closed (`socket` becomes invalid).
  return_code send_command(int& socket, const command_type& command, unsigned int minutes);
  // Receives exactly one frame from `socket` and decodes it into `command`.
  // When the peer has closed the connection, the frames that arrived whole
  // before are delivered first; then the answer is connection_dropped, the
  // bytes of an incomplete frame are dropped and the socket is closed
  // (`socket` becomes invalid).
  return_code receive_command(int& socket, command_type& command, unsigned int minutes);
  // Forgets the bytes held for a connection (a new or closed connection).
  void discard_received();
  // Blocks in poll on `socket` for `events` at most for the time left of the
  // current wait.
  void wait_for(int socket, short events, unsigned int minutes);

private:
  void init_buffers();
  void clear_buffers();
  // Closes a socket whose stream has ended or broken.
  void drop_connection(int& socket);
  std::chrono::nanoseconds limit(unsigned int minutes) const;

  std::chrono::nanoseconds start_time_{};
  bool error_recorded_ = false;
  std::string error_message_;
  bool started_ = false;
  std::unique_ptr<uint8_t[]> send_buffer_;
  std::unique_ptr<uint8_t[]> receive_buffer_;
  // Bytes of the receive buffer that belong to frames not yet delivered.
  std::size_t received_ = 0;
  steady_clock_source steady_clock_;
  clock_source* clock_ = &steady_clock_;
};

} // namespace import_utils
