// The client endpoint of the HDL-import link.

#include "import_utils/common/native_client_impl.h"

#include "import_utils/common/native_endpoint.h"
#include "import_utils/common/socket_compat.h"

#include <sys/socket.h>

namespace import_utils {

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
  return_code converted = detail::socket_address(address_, port_number_, address);
  if (converted == invalid_address) {
    set_error_message();
    return invalid_address;
  }
  if (converted == no_concrete_address) {
    set_error_message("No concrete address is specified");
    return no_concrete_address;
  }
  int socket = compat::open_stream_socket();
  if (socket == compat::invalid_socket) {
    set_error_message();
    return socket_failed;
  }
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      make_nonblocking(socket) != 0) {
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
  connected_ = false;
  return native_base::close_connection(socket_, SHUT_RDWR);
}

return_code native_client_impl::send_request(const command_type& request) {
  clear_error_status();
  if (!connected_) {
    set_error_message("Socket is not connected");
    return failed;
  }
  return_code result = send_command(socket_, request, timeout_value_);
  connected_ = socket_ != compat::invalid_socket;
  return result;
}

return_code native_client_impl::receive_response(command_type& response) {
  clear_error_status();
  if (!connected_) {
    set_error_message("Socket is not connected");
    return failed;
  }
  return_code result = receive_command(socket_, response, timeout_value_);
  connected_ = socket_ != compat::invalid_socket;
  return result;
}

void native_client_impl::get_last_error(std::string& message) { copy_error(message); }

} // namespace import_utils
