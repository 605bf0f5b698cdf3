#pragma once
// The socket calls of the HDL-import link on BSD sockets: a socket is a file
// descriptor, the last error is errno, the would-block error is EAGAIN (or
// EWOULDBLOCK), non-blocking mode is set with fcntl, closing is close, and a
// system error's text is strerror_r's. Internal to the link's sources.

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace import_utils::compat {

using socket_handle = int;
constexpr socket_handle invalid_socket = -1;

inline int last_error() { return errno; }
inline void clear_last_error() { errno = 0; }
inline bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// 0 on success, else -1 with errno set.
inline int make_nonblocking(socket_handle socket) {
  int flags = ::fcntl(socket, F_GETFL, 0);
  if (flags < 0) return -1;
  return ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0 ? -1 : 0;
}

inline int close_socket(socket_handle socket) { return ::close(socket); }

// A TCP socket, and a connection accepted from a listening one; neither is
// inherited by programs the process starts.
inline socket_handle open_stream_socket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }
inline socket_handle accept_connection(socket_handle listener) {
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The system's text for an error code.
inline std::string error_text(int error) {
  char buffer[256];
  // The GNU form answers a pointer to the text, which may or may not be the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text && *text ? text : "Unknown error";
}

} // namespace import_utils::compat
