// Frame coding of the HDL-import link and the endpoints' parameters.

#include "import_utils/common/types.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace import_utils {

namespace {

bool codeAlone(int32_t code) { return (code & 0xff) == 0 || (code & 0xff) == 1; }
bool codeWithParameter(int32_t code) { return (code & 0xff) == 5 || (code & 0xff) == 7; }

const char* const kDefaultAddress = "127.0.0.1";
constexpr unsigned int kDefaultPort = 4242;
constexpr unsigned int kDefaultTimeout = 1;

} // namespace

std::size_t encode_command(const command_type& src, uint8_t* dst) {
  dst[0] = static_cast<uint8_t>(src.code & 0xff);
  if (codeAlone(src.code)) return 1;
  dst[1] = src.parameter;
  if (codeWithParameter(src.code)) return 2;
  assert(src.data_size > 0);
  dst[2] = static_cast<uint8_t>(src.data_size & 0xff);
  dst[3] = static_cast<uint8_t>(src.data_size >> 8);
  const std::size_t n = std::min<std::size_t>(src.data_size, max_data_size);
  if (n > 0) std::memcpy(dst + 4, src.data, n);
  return 4 + n;
}

void decode_command(const uint8_t* src, std::size_t src_size, command_type& dst) {
  assert(src_size <= max_frame_size);
  dst.valid = false;
  dst.complete = false;
  // A buffer handed in from outside is checked, not trusted: an empty one
  // holds no frame.
  if (src_size < code_block_size) return;
  dst.code = src[0];
  if (codeAlone(dst.code)) {
    dst.valid = true;
    return;
  }
  if (codeWithParameter(dst.code)) {
    dst.valid = src_size >= 2;
    if (dst.valid) dst.parameter = src[1];
    return;
  }
  if (src_size < 4) return;
  dst.parameter = src[1];
  dst.data_size = static_cast<uint16_t>(src[2] | (src[3] << 8));
  // A data frame carries at least one byte: one whose size field is 0 could
  // not be encoded again (encode_command asserts against it), so a peer's
  // frame of that kind is refused here rather than end the program that
  // sends it back.
  if (dst.data_size == 0) return;
  dst.valid = true;
  // Data is copied only when all of it is there, and never more than one
  // frame can carry, whatever the size field says.
  if (src_size - 4 < dst.data_size || dst.data_size > max_data_size) return;
  if (dst.data_size > 0) {
    if (dst.data == nullptr) return;
    std::memcpy(dst.data, src + 4, dst.data_size);
  }
  dst.complete = true;
}

std::size_t frame_length(const uint8_t* src, std::size_t available) {
  if (available == 0 || codeAlone(src[0])) return 1;
  if (codeWithParameter(src[0])) return 2;
  if (available < 4) return 4;
  return 4 + std::min<std::size_t>(static_cast<std::size_t>(src[2] | (src[3] << 8)), max_data_size);
}

endpoint_parameters::endpoint_parameters()
    : port_number_(kDefaultPort), address_(kDefaultAddress), timeout_value_(kDefaultTimeout) {}

endpoint_parameters::endpoint_parameters(const std::string& address, unsigned int port_number,
                                         unsigned int timeout_value)
    : port_number_(port_number), address_(address), timeout_value_(timeout_value) {}

client::client() = default;

client::client(const std::string& address, unsigned int port_number, unsigned int timeout_value)
    : endpoint_parameters(address, port_number, timeout_value) {}

client::~client() = default;

server::server() : connected_(false), listening_(false) {}

server::server(const std::string& address, unsigned int port_number, unsigned int timeout_value)
    : endpoint_parameters(address, port_number, timeout_value), connected_(false), listening_(false) {}

server::~server() = default;

} // namespace import_utils
