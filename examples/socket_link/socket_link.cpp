// The HDL-import socket link between two local endpoints: a server on a
// thread of its own and a client in the main thread exchange a few command
// frames over one TCP connection on 127.0.0.1.
//
//   example_socket_link
//
// The server answers a small made-up protocol, so that every answer can be
// checked against what the client computes itself:
//   code 2 with data      -> code 3 with the same bytes in reverse order
//   code 5, parameter p   -> code 7, parameter 2 p (modulo 256)
//   code 0 (goodbye)      -> code 1, and the server closes the connection
// The data frames carry 1, 300 and 1020 bytes (the largest block a frame
// carries).
//
// The port number an endpoint is given goes into the socket address
// unconverted, so on a little-endian machine the TCP port is the number
// with its two bytes swapped. The example picks a free TCP port P, gives the
// endpoints the swapped number, and checks at the end that a plain socket
// reaches the server's listening socket at TCP port P itself.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "example.h"
#include "import_utils/common/native_client_impl.h"
#include "import_utils/common/native_server_impl.h"

using namespace import_utils;

namespace {

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none).
unsigned freePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0;
  ::close(s);
  return ok ? ntohs(a.sin_port) : 0;
}

// The number to give an endpoint so that it uses TCP port p.
unsigned swapped(unsigned p) { return ((p & 0xffu) << 8) | ((p >> 8) & 0xffu); }

// Whether a plain connection to 127.0.0.1, TCP port p, is accepted.
bool reachable(unsigned p) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(p));
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// The server's side of the protocol: answers requests until the goodbye.
// Answers ok, or the first return code that was not.
return_code serve(server& link) {
  std::vector<uint8_t> in(max_data_size), out(max_data_size);
  if (return_code r = link.establish_connection(); r != ok) return r;
  while (true) {
    command_type request;
    request.data = in.data();
    if (return_code r = link.receive_request(request); r != ok) return r;
    command_type response;
    if (request.code == 2) {
      response.code = 3;
      response.data_size = request.data_size;
      for (size_t i = 0; i < request.data_size; ++i) out[i] = in[request.data_size - 1 - i];
      response.data = out.data();
    } else if (request.code == 5) {
      response.code = 7;
      response.parameter = static_cast<uint8_t>(2 * request.parameter);
    } else {
      response.code = 1;
    }
    if (return_code r = link.send_response(response); r != ok) return r;
    if (request.code == 0) return link.close_connection();
  }
}

} // namespace

int main() {
  const std::string name = "socket_link";
  const unsigned port = freePort();
  if (port == 0) return example::fail(name, "no free TCP port on 127.0.0.1");

  // The server listens before the client connects; it accepts on its thread.
  native_server_impl server("127.0.0.1", swapped(port), 1);
  if (server.setup() != ok) {
    std::string message;
    server.get_last_error(message);
    return example::fail(name, "the server could not listen: " + message);
  }
  return_code served = failed;
  std::thread serverThread([&] { served = serve(server); });

  native_client_impl client("127.0.0.1", swapped(port), 1);
  std::string problem;
  int exchanged = 0;
  // One request and its answer; `expect` checks the answer.
  auto exchange = [&](command_type request, auto expect) {
    std::vector<uint8_t> buffer(max_data_size);
    command_type response;
    response.data = buffer.data();
    if (!problem.empty()) return;
    if (client.send_request(request) != ok || client.receive_response(response) != ok) {
      client.get_last_error(problem);
      problem = "the exchange failed: " + problem;
    } else if (!response.valid || !expect(response)) {
      problem = "a wrong answer to code " + std::to_string(request.code);
    } else {
      ++exchanged;
    }
  };

  if (client.establish_connection() != ok) {
    client.get_last_error(problem);
    problem = "the client could not connect: " + problem;
  }
  for (size_t size : {size_t{1}, size_t{300}, max_data_size}) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    command_type request;
    request.code = 2;
    request.data_size = static_cast<uint16_t>(size);
    request.data = data.data();
    exchange(request, [&](const command_type& r) {
      if (r.code != 3 || r.data_size != size || !r.complete) return false;
      for (size_t i = 0; i < size; ++i)
        if (r.data[i] != data[size - 1 - i]) return false;
      return true;
    });
  }
  for (uint8_t p : {uint8_t{21}, uint8_t{200}}) {
    command_type request;
    request.code = 5;
    request.parameter = p;
    exchange(request, [&](const command_type& r) { return r.code == 7 && r.parameter == uint8_t(2 * p); });
  }
  command_type goodbye;
  goodbye.code = 0;
  exchange(goodbye, [](const command_type& r) { return r.code == 1; });
  serverThread.join();
  client.close_connection();
  if (problem.empty() && served != ok) problem = "the server ended with return code " + std::to_string(served);
  // The listening socket stays open after the connection closed: it must
  // be on TCP port P, the swapped form of the number the endpoints were given.
  if (problem.empty() && !reachable(port))
    problem = "nothing listens on TCP port " + std::to_string(port);
  if (!problem.empty()) return example::fail(name, problem);
  return example::pass(name, std::to_string(exchanged) + " frames answered as the client computed (data of 1, 300 and 1020 bytes "
                                 "reversed, parameters doubled, the goodbye); the endpoints' number " +
                                 std::to_string(swapped(port)) + " listened on TCP port " + std::to_string(port));
}
