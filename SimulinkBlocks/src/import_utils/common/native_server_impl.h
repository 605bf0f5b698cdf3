#pragma once
// The server endpoint of the HDL-import link on BSD sockets.

#include "import_utils/common/native_base.h"
#include "import_utils/common/types.h"

#include <string>

namespace import_utils {

class native_server_impl : public server, public native_base {
public:
  native_server_impl();
  native_server_impl(const std::string& address, unsigned int port_number);
  native_server_impl(const std::string& address, unsigned int port_number, unsigned int timeout_value);
  // Closes the accepted and the listening socket if they are open.
  ~native_server_impl() override;

  // Makes a new listening socket on the address and port (closing an earlier
  // one first).
  return_code setup() override;
  // Accepts one connection within the time limit; ok at once when connected.
  return_code establish_connection() override;
  return_code receive_request(command_type& request) override;
  return_code send_response(const command_type& response) override;
  // Closes the accepted connection; the listening socket stays open.
  return_code close_connection() override;
  void get_last_error(std::string& message) override;
  bool is_connected() const override { return connected_; }

private:
  int listen_socket_;
  int accept_socket_;
};

} // namespace import_utils
