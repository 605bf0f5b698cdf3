#pragma once
// The client endpoint of the HDL-import link on BSD sockets.

#include "import_utils/common/native_base.h"
#include "import_utils/common/types.h"

#include <string>

namespace import_utils {

class native_client_impl : public client, public native_base {
public:
  native_client_impl();
  native_client_impl(const std::string& address, unsigned int port_number);
  native_client_impl(const std::string& address, unsigned int port_number, unsigned int timeout_value);
  // Closes the connection if it is open.
  ~native_client_impl() override;

  // Connects (blocking) to the address and port; ok at once when connected.
  return_code establish_connection() override;
  return_code close_connection() override;
  return_code send_request(const command_type& request) override;
  return_code receive_response(command_type& response) override;
  void get_last_error(std::string& message) override;
  bool is_connected() const override { return connected_; }

private:
  int socket_;
  bool connected_;
};

} // namespace import_utils
