#pragma once
// The HDL-import link: short command frames between a client and a server
// over one TCP connection. This header holds the frame coding, the return
// codes and the two abstract endpoints; native_client_impl.h and
// native_server_impl.h hold the socket implementations.
//
// Wire format of one frame (little-endian): byte 0 is the low 8 bits of the
// code; codes 0 and 1 end there. Byte 1 is the parameter; codes 5 and 7 end
// there. Every other code carries bytes 2..3, the data size, and then the
// first n data bytes, n being the smaller of the data size and 1020. The size
// field always carries the full data size.

#include <cstddef>
#include <cstdint>
#include <string>

namespace import_utils {

// Largest frame in bytes, and the size of each transfer buffer.
constexpr std::size_t max_frame_size = 1024;
// Smallest frame: the code byte alone.
constexpr std::size_t code_block_size = 1;
// Largest data block one frame carries (1024 - 4 header bytes).
constexpr std::size_t max_data_size = 1020;

// The decoded form of one frame, filled and read by the caller.
struct command_type {
  int32_t code = 0;        // 0..255 on the wire; decides the frame's layout
  uint8_t parameter = 0;   // for every code but 0 and 1
  uint16_t data_size = 0;  // for every code but 0, 1, 5 and 7
  uint8_t* data = nullptr; // when receiving: a buffer of at least max_data_size bytes
  bool valid = false;      // set by decoding: the frame held the fields its code requires
  bool complete = false;   // set by decoding a data frame: all data_size bytes were copied
};

enum return_code {
  ok = 0,
  failed = 1,              // not connected, listening socket not set up, accept or close failed
  startup_failed = 2,      // server set-up could not make the listening socket non-blocking
  invalid_address = 3,     // not a dotted IPv4 address (255.255.255.255 counts as not one)
  no_concrete_address = 4, // the address 0.0.0.0
  socket_failed = 5,
  connect_failed = 6,
  bind_failed = 7,
  listen_failed = 8,
  send_failed = 9,
  receive_failed = 11,
  timed_out = 12,          // the time limit passed
  connection_dropped = 13, // the peer closed the connection
};

// Encodes `src` into `dst` (max_frame_size bytes); answers the frame's length.
// A code that carries data needs data_size > 0 (an assertion).
std::size_t encode_command(const command_type& src, uint8_t* dst);

// Decodes a frame of `src_size` bytes (at most max_frame_size) into `dst`:
// sets code, and valid when the frame holds the fields its code requires
// (an empty buffer is not valid, nor is a data frame whose size field is 0,
// which encode_command could not send again); a data frame copies its data
// into dst.data and sets complete when all data_size bytes are there, else
// copies nothing. Every valid frame can be encoded again.
// valid and complete are cleared first; no data is copied into a null
// dst.data.
void decode_command(const uint8_t* src, std::size_t src_size, command_type& dst);

// The length of the frame that starts with the `available` bytes at `src`, as
// far as those bytes tell: 1 with nothing yet, 1 for codes 0 and 1, 2 for
// codes 5 and 7, 4 while a data frame's header is incomplete, else 4 plus the
// smaller of its size field and max_data_size.
std::size_t frame_length(const uint8_t* src, std::size_t available);

// The parameters both endpoints carry: address, port number and time limit.
class endpoint_parameters {
public:
  std::string get_address() const { return address_; }
  unsigned int get_port_number() const { return port_number_; }
  unsigned int get_timeout_value() const { return timeout_value_; }
  void set_timeout_value(unsigned int minutes) { timeout_value_ = minutes; }

protected:
  // The defaults: 127.0.0.1, port 4242, one minute.
  endpoint_parameters();
  endpoint_parameters(const std::string& address, unsigned int port_number, unsigned int timeout_value);

  // The low 16 bits go into the socket address as they lie in memory,
  // without conversion to network byte order.
  uint32_t port_number_;
  std::string address_;
  uint32_t timeout_value_; // minutes; 0 behaves as 1
};

// The client endpoint: connects, sends requests and receives responses.
class client : public endpoint_parameters {
public:
  client();
  client(const std::string& address, unsigned int port_number, unsigned int timeout_value);
  client(const client&) = default;
  client& operator=(const client&) = default;
  virtual return_code establish_connection() = 0;
  virtual return_code close_connection() = 0;
  virtual return_code send_request(const command_type& request) = 0;
  virtual return_code receive_response(command_type& response) = 0;
  virtual void get_last_error(std::string& message) = 0;
  virtual bool is_connected() const = 0;
  virtual ~client();
};

// The server endpoint: listens, accepts one connection, receives requests
// and sends responses.
class server : public endpoint_parameters {
public:
  server();
  server(const std::string& address, unsigned int port_number, unsigned int timeout_value);
  server(const server&) = default;
  server& operator=(const server&) = default;
  virtual return_code setup() = 0;
  virtual return_code establish_connection() = 0;
  virtual return_code receive_request(command_type& request) = 0;
  virtual return_code send_response(const command_type& response) = 0;
  virtual return_code close_connection() = 0;
  virtual void get_last_error(std::string& message) = 0;
  virtual bool is_connected() const = 0;
  virtual ~server();

protected:
  bool connected_;
  bool listening_;
};

} // namespace import_utils
