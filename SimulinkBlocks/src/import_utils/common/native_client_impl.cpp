// The client endpoint of the HDL-import link.

#include "import_utils/common/native_client_impl.h"

#include "import_utils/common/socket_compat.h"

#include <sys/socket.h>

namespace import_utils {

// Connects to a server and exchanges command frames with it, leaving buffering, time limits and
// error texts to native_base. A connection must be established before a request or response can
// pass; until then both answer failed. The socket and the connected flag are handed by reference
// to the shared frame functions, which reset them when a transfer breaks the stream, so a new
// connection can then be established on the same object.
native_client_impl::native_client_impl() : socket_(compat::invalid_socket), connected_(false) {}

native_client_impl::native_client_impl(const std::string& address, unsigned int port_number)
    : native_client_impl(address, port_number, 1) {}

native_client_impl::native_client_impl(const std::string& address, unsigned int port_number,
                                       unsigned int timeout_value)
    : client(address, port_number, timeout_value), socket_(compat::invalid_socket), connected_(false) {}

native_client_impl::~native_client_impl() {
  if (socket_ != compat::invalid_socket) compat::close_socket(socket_);
}

return_code native_client_impl::establish_connection() {
  if (connected_) return ok;
  sockaddr_in address;
  int socket = compat::invalid_socket;
  if (return_code opened = open_socket(address_, port_number_, address, socket); opened != ok) return opened;
  // The socket becomes non-blocking only after the connect, which would otherwise return before
  // the connection is complete. The transfer loops need it non-blocking to keep their time limit.
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      make_nonblocking(socket) != 0) {
    // Recorded before the close, which can change the system error.
    set_error_message();
    compat::close_socket(socket);
    return connect_failed;
  }
  socket_ = socket;
  connected_ = true;
  discard_received();
  return ok;
}

return_code native_client_impl::close_connection() {
  if (!connected_) return ok;
  // Cleared first, so the endpoint counts as disconnected even when the shutdown or close reports
  // an error.
  connected_ = false;
  return native_base::close_connection(socket_, SHUT_RDWR);
}

return_code native_client_impl::send_request(const command_type& request) {
  return send_frame(connected_, socket_, request, timeout_value_);
}

return_code native_client_impl::receive_response(command_type& response) {
  return receive_frame(connected_, socket_, response, timeout_value_);
}

void native_client_impl::get_last_error(std::string& message) { copy_error(message); }

} // namespace import_utils
