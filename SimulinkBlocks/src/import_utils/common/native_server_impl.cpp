// The server endpoint of the HDL-import link.

#include "import_utils/common/native_server_impl.h"

#include "import_utils/common/socket_compat.h"

#include <poll.h>
#include <sys/socket.h>

namespace import_utils {

// Listens on an address, accepts one client at a time and exchanges command frames with it through
// native_base. The order of calls is setup, establish_connection, then receiving requests and
// sending responses. Listening and accepted sockets are separate: closing or losing a connection
// leaves the listening socket in place, so the next client can be accepted without another setup.
// The accept loop uses the same scheme of try, check the limit and wait in poll as the frame
// transfers.
native_server_impl::native_server_impl()
    : listen_socket_(compat::invalid_socket), accept_socket_(compat::invalid_socket) {}

native_server_impl::native_server_impl(const std::string& address, unsigned int port_number)
    : native_server_impl(address, port_number, 1) {}

native_server_impl::native_server_impl(const std::string& address, unsigned int port_number,
                                       unsigned int timeout_value)
    : server(address, port_number, timeout_value), listen_socket_(compat::invalid_socket),
      accept_socket_(compat::invalid_socket) {}

native_server_impl::~native_server_impl() {
  if (accept_socket_ != compat::invalid_socket) compat::close_socket(accept_socket_);
  if (listen_socket_ != compat::invalid_socket) compat::close_socket(listen_socket_);
  if (started()) cleanup();
}

return_code native_server_impl::setup() {
  clear_error_status();
  // A new set-up replaces the listening socket of an earlier one.
  if (listen_socket_ != compat::invalid_socket) {
    compat::close_socket(listen_socket_);
    listen_socket_ = compat::invalid_socket;
  }
  // Stays false until the new socket is completely ready, so after a failed set-up
  // establish_connection answers failed instead of using an invalid socket.
  listening_ = false;
  if (startup() != 0) {
    set_error_message();
    return startup_failed;
  }
  sockaddr_in address;
  int socket = compat::invalid_socket;
  if (return_code opened = open_socket(address_, port_number_, address, socket); opened != ok) return opened;
  return_code failure = ok;
  // The steps run in order and stop at the first failure, which decides the return code.
  if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) failure = bind_failed;
  else if (::listen(socket, 1) != 0) failure = listen_failed;
  else if (make_nonblocking(socket) != 0) failure = startup_failed;
  if (failure != ok) {
    // Must come before the close, while the system error still belongs to the failed step.
    set_error_message();
    compat::close_socket(socket);
    return failure;
  }
  listen_socket_ = socket;
  listening_ = true;
  return ok;
}

return_code native_server_impl::establish_connection() {
  clear_error_status();
  if (!listening_) {
    set_error_message("Listening socket was not setup");
    return failed;
  }
  if (connected_) return ok;
  set_start_time();
  while (true) {
    compat::clear_last_error();
    // The listening socket is non-blocking, so with no client waiting this returns at once with
    // would-block and the time limit below can apply.
    int socket = compat::accept_connection(listen_socket_);
    if (socket != compat::invalid_socket) {
      // On Linux an accepted socket does not inherit the non-blocking mode of the listening one,
      // so it is set here for the transfer loops.
      make_nonblocking(socket);
      accept_socket_ = socket;
      connected_ = true;
      discard_received();
      return ok;
    }
    // An interrupted accept is simply repeated; it counts neither as a failure nor as a
    // would-block.
    if (compat::last_error() == EINTR) continue;
    if (!try_again()) {
      set_error_message();
      return failed;
    }
    if (timeout_expired(timeout_value_)) {
      set_error_message("No connection is received withing time limit");
      return timed_out;
    }
    // Wakes early when a client arrives. The accept above then decides, since the poll result
    // itself is not used.
    wait_for(listen_socket_, POLLIN, timeout_value_);
  }
}

return_code native_server_impl::receive_request(command_type& request) {
  return receive_frame(connected_, accept_socket_, request, timeout_value_);
}

return_code native_server_impl::send_response(const command_type& response) {
  return send_frame(connected_, accept_socket_, response, timeout_value_);
}

return_code native_server_impl::close_connection() {
  if (!connected_) return ok;
  // Cleared before the close, so a failing close still leaves the server ready to accept another
  // client.
  connected_ = false;
  return native_base::close_connection(accept_socket_, SHUT_RDWR);
}

void native_server_impl::get_last_error(std::string& message) { copy_error(message); }

} // namespace import_utils
