#pragma once
// What the client and the server of the HDL-import link share beyond
// native_base: the address and port of a socket address. Internal to the
// link's sources.

#include "import_utils/common/types.h"

#include <string>

#include <netinet/in.h>

namespace import_utils::detail {

// Converts a dotted IPv4 address and a port into a socket address. The port's
// low 16 bits go in as they lie in memory, without conversion to network byte
// order. invalid_address for a text that is not a dotted address (and for
// 255.255.255.255), no_concrete_address for 0.0.0.0, else ok.
return_code socket_address(const std::string& address, unsigned int port_number, sockaddr_in& out);

} // namespace import_utils::detail
