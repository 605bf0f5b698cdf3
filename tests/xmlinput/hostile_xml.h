#pragma once
// Helpers for tests of XML readers against hostile files: a loopback
// listener that counts connection attempts, the classic hostile documents,
// a seeded mutator, and a child-process runner with a CPU-time limit.
// Included by the tests of every library that reads XML.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace hostile_xml {

// A TCP listener on 127.0.0.1 at a port of the system's choosing. A thread
// accepts every connection, counts it and closes it at once, so a client
// that does connect fails quickly instead of waiting for an answer.
class LoopbackListener {
public:
  LoopbackListener() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0)
      throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_socket, 16) != 0 ||
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("bind/listen");
    m_port = ntohs(address.sin_port);
    if (::pipe(m_stop) != 0)
      throw std::runtime_error("pipe");
    m_thread = std::thread([this] { serve(); });
  }

  ~LoopbackListener() {
    const char byte = 0;
    (void)!::write(m_stop[1], &byte, 1);
    m_thread.join();
    ::close(m_stop[0]);
    ::close(m_stop[1]);
    ::close(m_socket);
  }

  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return m_port; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
  }

  // Connections accepted so far, after taking in any that wait in the queue.
  int connections() {
    settle();
    return m_connections.load();
  }

private:
  void serve() {
    for (;;) {
      pollfd fds[2] = {{m_socket, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0)
        continue;
      if (fds[1].revents != 0)
        return;
      if (fds[0].revents & POLLIN) {
        const int client = ::accept(m_socket, nullptr, nullptr);
        if (client >= 0) {
          ++m_connections;
          ::close(client);
        }
      }
    }
  }

  // Waits until the queue of pending connections is empty.
  void settle() {
    for (int i = 0; i < 50; ++i) {
      pollfd fd{m_socket, POLLIN, 0};
      if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0)
        return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  int m_socket = -1;
  int m_port = 0;
  int m_stop[2] = {-1, -1};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

// Ten entities of ten references each, nested ten levels deep: expanded in
// full, the root's text would be 10^10 copies of "lol".
inline std::string billionLaughs(const std::string& root) {
  std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n <!ENTITY l0 \"lol\">\n";
  for (int level = 1; level <= 10; ++level) {
    text += " <!ENTITY l" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i)
      text += "&l" + std::to_string(level - 1) + ";";
    text += "\">\n";
  }
  text += "]>\n<" + root + ">&l10;</" + root + ">\n";
  return text;
}

// The root element with elements nested depth levels below it.
inline std::string deepNesting(const std::string& root, int depth) {
  std::string text = "<" + root + ">";
  for (int i = 0; i < depth; ++i)
    text += "<e>";
  for (int i = 0; i < depth; ++i)
    text += "</e>";
  return text + "</" + root + ">";
}

// Bytes that are not XML: a fixed pseudo-random run with NULs and high bytes.
inline std::string notXml() {
  std::string bytes;
  std::uint32_t state = 12345u;
  for (int i = 0; i < 512; ++i) {
    state = state * 1103515245u + 12345u;
    bytes.push_back(static_cast<char>(state >> 24));
  }
  return bytes;
}

// Deterministic mutations of a text: byte flips, truncations, duplicated and
// deleted spans. The same seed gives the same sequence on every run.
class Mutator {
public:
  explicit Mutator(std::uint64_t seed) : m_state(seed * 2654435761u + 1) {}

  std::string mutate(const std::string& original) {
    std::string text = original;
    if (text.empty())
      return text;
    switch (below(4)) {
    case 0: { // flip one to three bytes
      const unsigned flips = 1 + below(3);
      for (unsigned i = 0; i < flips; ++i)
        text[below(text.size())] ^= static_cast<char>(1u << below(8));
      break;
    }
    case 1: // truncate
      text.resize(below(text.size()));
      break;
    case 2: { // duplicate a span in place
      const std::size_t start = below(text.size());
      const std::size_t length = 1 + below(std::min<std::size_t>(64, text.size() - start));
      text.insert(start, text.substr(start, length));
      break;
    }
    default: { // delete a span
      const std::size_t start = below(text.size());
      const std::size_t length = 1 + below(std::min<std::size_t>(64, text.size() - start));
      text.erase(start, length);
      break;
    }
    }
    return text;
  }

  // A number below n (n > 0).
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
  // xorshift64*: fixed and portable, unlike the standard distributions.
  std::uint64_t next() {
    m_state ^= m_state >> 12;
    m_state ^= m_state << 25;
    m_state ^= m_state >> 27;
    return m_state * 2685821657736338717ull;
  }

  std::uint64_t m_state;
};

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// What a child program did.
struct ChildResult {
  bool exited = false; // ended by exit, not by a signal
  int status = -1;     // exit code, or the signal's number
  std::string output;  // standard output and standard error
};

// Runs a program with its arguments, its output to a file, under a limit of
// cpuSeconds of processor time (exceeding it ends the child by SIGXCPU).
inline ChildResult runChild(const std::vector<std::string>& arguments, const std::string& outputPath,
                            unsigned cpuSeconds) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments)
    argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    // Only calls that are safe between fork and exec in a threaded program.
    const rlimit cpu{cpuSeconds, cpuSeconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ChildResult result;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child)
    return result;
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  result.output = readFile(outputPath);
  return result;
}

} // namespace hostile_xml
