// Test helper: a raw HTTP/1.1 exchange over loopback that tells a server's answer, a close
// without answer and a hang apart.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>

namespace galvora::testing {

// Owns one client socket connected to 127.0.0.1:port.
class ClientSocket {
 public:
  explicit ClientSocket(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      throw std::runtime_error("connect failed");
    }
  }
  ~ClientSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;

  int fd() const { return fd_; }

  // Sends every byte (the server may close early: errors are ignored).
  void Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  // Waits up to `limit` for bytes and returns them; sets `closed` when the server closed the
  // connection and `timed_out` when nothing came.
  std::string Receive(std::chrono::milliseconds limit, bool& closed, bool& timed_out) const {
    closed = timed_out = false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (ready == 0) {
      timed_out = true;
      return {};
    }
    char buf[65536];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed = true;
      return {};
    }
    return std::string(buf, static_cast<size_t>(n));
  }

 private:
  int fd_;
};

struct Exchange {
  int status = 0;       // 0: no answer
  bool closed = false;  // the server closed the connection (after its answer, or instead of one)
  bool hung = false;    // neither answer nor close within the limit
  std::string body;
};

// Reads one whole answer (by its Content-Length; none for `head`) or the close from `socket`;
// `limit` bounds each wait for bytes.
inline Exchange ReadAnswer(const ClientSocket& socket, std::chrono::milliseconds limit, bool head = false) {
  Exchange result;
  std::string data;
  std::size_t header_end = std::string::npos, length = std::string::npos;
  for (;;) {
    bool closed = false, timed_out = false;
    const std::string more = socket.Receive(limit, closed, timed_out);
    if (timed_out) {
      result.hung = true;
      break;
    }
    if (closed) {
      result.closed = true;
      break;
    }
    data += more;
    if (header_end == std::string::npos && (header_end = data.find("\r\n\r\n")) != std::string::npos) {
      std::string lower = data.substr(0, header_end);
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t cl = lower.find("content-length:");
      if (cl != std::string::npos) length = std::stoul(lower.substr(cl + 15));
      if (head) length = 0;
    }
    if (header_end != std::string::npos && length != std::string::npos && data.size() >= header_end + 4 + length)
      break;
  }
  if (header_end != std::string::npos && data.starts_with("HTTP/1.") && data.size() >= 12) {
    result.status = std::stoi(data.substr(9, 3));
    result.body = data.substr(header_end + 4, length);
  }
  return result;
}

// Sends `raw` and reads one answer (or the close); `limit` bounds each wait for bytes.
inline Exchange RawExchange(int port, std::string_view raw, std::chrono::milliseconds limit = std::chrono::seconds(8)) {
  ClientSocket socket(port);
  socket.Send(raw);
  return ReadAnswer(socket, limit, raw.starts_with("HEAD "));
}

}  // namespace galvora::testing
