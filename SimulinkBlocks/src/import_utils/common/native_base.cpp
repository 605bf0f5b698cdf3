// The socket machinery shared by both endpoints of the HDL-import link.

#include "import_utils/common/native_base.h"

#include "import_utils/common/socket_compat.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstring>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>

namespace import_utils {

namespace {

// Turns address text into sockets and moves whole command frames over non-blocking TCP sockets
// within a time limit. A transfer notes the start time, then tries the system call. On would-block
// it checks the limit, waits in poll for the time left and tries again. Both directions have their
// own buffer, and the receive buffer also carries bytes of later frames from one call to the next.
// A transfer that ends the connection sets the caller's socket to invalid, from which the frame
// wrappers update the connected flag. Errors are recorded as text for the endpoint to copy out.
return_code socket_address(const std::string& address, unsigned int port_number, sockaddr_in& out) {
  compat::clear_last_error();
  // Only the four-part dotted decimal form is read: the shorthand, octal and
  // hexadecimal forms and trailing text that the older conversion accepts
  // would name a different host than the text seems to.
  in_addr converted{};
  if (::inet_pton(AF_INET, address.c_str(), &converted) != 1 || converted.s_addr == INADDR_NONE)
    return invalid_address;
  if (converted.s_addr == 0) return no_concrete_address;
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = static_cast<in_port_t>(port_number & 0xffff);
  out.sin_addr = converted;
  return ok;
}

} // namespace

clock_source::~clock_source() = default;

std::chrono::nanoseconds steady_clock_source::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

int steady_clock_source::poll_timeout(std::chrono::nanoseconds left) {
  if (left <= std::chrono::nanoseconds::zero()) return 0;
  // Rounds up so that a remainder below one millisecond still blocks: 0.4 ms becomes 1, where
  // rounding down would give 0 and make the caller spin until the limit.
  auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  // poll takes an int, so long limits are capped: 35792 minutes is 2147520000 ms, just above
  // INT_MAX. The caller's loop then waits again for the rest.
  return static_cast<int>(std::min<long long>(milliseconds, INT_MAX));
}

native_base::native_base() { init_buffers(); }

native_base::~native_base() { clear_buffers(); }

void native_base::set_clock(clock_source* clock) { clock_ = clock ? clock : &steady_clock_; }

int native_base::startup() {
  started_ = true;
  return 0;
}

void native_base::cleanup() { started_ = false; }

int native_base::make_nonblocking(int socket) { return compat::make_nonblocking(socket); }

void native_base::set_start_time() { start_time_ = clock_->now(); }

std::chrono::nanoseconds native_base::limit(unsigned int minutes) const {
  return std::chrono::minutes(std::max(minutes, 1u));
}

// Expiry includes the exact limit, the same moment at which poll_timeout starts to answer 0, so a
// loop does not spin between the two.
bool native_base::timeout_expired(unsigned int minutes) { return clock_->now() - start_time_ >= limit(minutes); }

// Reads the error left by the last system call, so it must be asked before another call can
// overwrite that error.
bool native_base::try_again() { return compat::would_block(compat::last_error()); }

void native_base::clear_error_status() {
  error_recorded_ = false;
  error_message_.clear();
}

void native_base::set_error_message(const std::string& message) {
  error_recorded_ = true;
  error_message_ = message;
}

void native_base::set_error_message() {
  int error = compat::last_error();
  // With no system error pending, a message recorded earlier is kept.
  if (error == 0) return;
  set_error_message(compat::error_text(error));
}

void native_base::copy_error(std::string& message) const { message = error_recorded_ ? error_message_ : "No error"; }

return_code native_base::close_connection(int& socket, int how) {
  int shutdownResult = ::shutdown(socket, how);
  // Saved at once, because closing the socket below can overwrite the system error.
  int shutdownError = compat::last_error();
  // The descriptor is closed whatever the shutdown answered: it is never
  // left open behind an endpoint that no longer knows it.
  int closeResult = compat::close_socket(socket);
  int closeError = compat::last_error();
  socket = compat::invalid_socket;
  // Leftover bytes belong to the closed stream and would otherwise be read as the start of the
  // next connection's first frame.
  discard_received();
  if (shutdownResult == 0 && closeResult == 0) return ok;
  // The shutdown error comes first when both calls failed, and an error already recorded outranks
  // either.
  if (!error_recorded_) set_error_message(compat::error_text(shutdownResult != 0 ? shutdownError : closeError));
  return failed;
}

return_code native_base::open_socket(const std::string& address_text, unsigned int port_number,
                                     sockaddr_in& address, int& socket) {
  return_code converted = socket_address(address_text, port_number, address);
  if (converted == invalid_address) {
    set_error_message();
    return invalid_address;
  }
  if (converted == no_concrete_address) {
    set_error_message("No concrete address is specified");
    return no_concrete_address;
  }
  socket = compat::open_stream_socket();
  if (socket == compat::invalid_socket) {
    set_error_message();
    return socket_failed;
  }
  return ok;
}

return_code native_base::send_frame(bool& connected, int& socket, const command_type& command,
                                    unsigned int minutes) {
  clear_error_status();
  if (!connected) {
    set_error_message("Socket is not connected");
    return failed;
  }
  return_code result = send_command(socket, command, minutes);
  // A failed transfer does not by itself end the connection; only one that made the socket invalid
  // does. A time-out before the first byte went out therefore leaves the endpoint connected.
  connected = socket != compat::invalid_socket;
  return result;
}

return_code native_base::receive_frame(bool& connected, int& socket, command_type& command, unsigned int minutes) {
  clear_error_status();
  if (!connected) {
    set_error_message("Socket is not connected");
    return failed;
  }
  return_code result = receive_command(socket, command, minutes);
  connected = socket != compat::invalid_socket;
  return result;
}

void native_base::wait_for(int socket, short events, unsigned int minutes) {
  pollfd entry{socket, events, 0};
  // The time left counts from the start of the whole transfer, not of this wait, so repeated waits
  // cannot extend the limit. It may be negative, which poll_timeout turns into 0.
  std::chrono::nanoseconds left = limit(minutes) - (clock_->now() - start_time_);
  // The outcome is read by the next transfer attempt; an interrupted wait
  // simply ends early.
  ::poll(&entry, 1, clock_->poll_timeout(left));
}

return_code native_base::send_command(int& socket, const command_type& command, unsigned int minutes) {
  const std::size_t frame_size = encode_command(command, send_buffer_.get());
  assert(frame_size <= max_frame_size);
  set_start_time();
  std::size_t sent_size = 0;
  while (sent_size < frame_size) {
    compat::clear_last_error();
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE,
    // whose default action ends the process. The call may take only part of the frame, so the loop
    // continues from sent_size.
    ssize_t n = ::send(socket, send_buffer_.get() + sent_size, frame_size - sent_size, MSG_NOSIGNAL);
    if (n > 0) {
      sent_size += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) {
      set_error_message("Connection dropped");
      return connection_dropped;
    }
    if (compat::last_error() == EINTR) continue;
    if (!try_again()) {
      set_error_message();
      return send_failed;
    }
    // Checked only after a would-block, so a send that keeps making progress is not cut off.
    if (timeout_expired(minutes)) {
      set_error_message("Data could not be sent within time limit");
      // If 40 bytes of a 100-byte frame are out, the peer would take the next frame's first 60
      // bytes as the missing rest. With nothing sent the stream is still intact and the socket
      // stays open.
      if (sent_size > 0) drop_connection(socket);
      return timed_out;
    }
    wait_for(socket, POLLOUT, minutes);
  }
  assert(sent_size == frame_size);
  return ok;
}

return_code native_base::receive_command(int& socket, command_type& command, unsigned int minutes) {
  uint8_t* buffer = receive_buffer_.get();
  set_start_time();
  // Bytes kept from the previous call may already hold a whole frame, in which case the loop is
  // skipped and the socket is not read.
  std::size_t frame_size = frame_length(buffer, received_);
  while (received_ < frame_size) {
    compat::clear_last_error();
    // Asks for all the room left in the buffer, so one call can also bring in bytes of following
    // frames.
    ssize_t n = ::recv(socket, buffer + received_, max_frame_size - received_, 0);
    if (n > 0) {
      received_ += static_cast<std::size_t>(n);
      // The length is worked out again after each piece, since it depends on the frame's first
      // bytes and these may have just arrived.
      frame_size = frame_length(buffer, received_);
      continue;
    }
    if (n == 0) {
      // The peer closed the connection: what is left cannot become a frame.
      set_error_message("Connection dropped");
      drop_connection(socket);
      return connection_dropped;
    }
    if (compat::last_error() == EINTR) continue;
    if (!try_again()) {
      set_error_message();
      return receive_failed;
    }
    if (timeout_expired(minutes)) {
      set_error_message("No data is received withing time limit");
      return timed_out;
    }
    wait_for(socket, POLLIN, minutes);
  }
  assert(frame_size > 0 && frame_size <= max_frame_size);
  decode_command(buffer, frame_size, command);
  // The bytes of the following frames move to the front for the next receive.
  std::memmove(buffer, buffer + frame_size, received_ - frame_size);
  // With 50 bytes held and a frame of 30, the 20 bytes now at the front are the start of the next
  // frame.
  received_ -= frame_size;
  return ok;
}

void native_base::discard_received() { received_ = 0; }

// Ignores the results of both calls and records nothing, so the message set by the caller remains
// the reported one.
void native_base::drop_connection(int& socket) {
  ::shutdown(socket, SHUT_WR);
  compat::close_socket(socket);
  socket = compat::invalid_socket;
  discard_received();
}

void native_base::init_buffers() {
  send_buffer_.reset(new uint8_t[max_frame_size]);
  receive_buffer_.reset(new uint8_t[max_frame_size]);
}

void native_base::clear_buffers() {
  send_buffer_.reset();
  receive_buffer_.reset();
}

} // namespace import_utils
