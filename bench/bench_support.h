// What the benchmark helpers share: their page-list option and their loopback connection to the
// server under test. A LoopbackSocket owns its descriptor; receives on it give up after 30 s.
#pragma once

#include <string_view>
#include <vector>

namespace galvora::bench {

// Appends the page numbers of a --pages value "A,B,..." to `pages` (std::invalid_argument on a
// part that is no number).
void AppendPageList(std::string_view list, std::vector<int>& pages);

// One TCP connection to 127.0.0.1:port, attempted once at construction and closed with the object.
class LoopbackSocket {
 public:
  // Throws std::runtime_error when no socket can be made; a refused connection is not thrown
  // (see connected()). `no_delay` turns Nagle's algorithm off.
  LoopbackSocket(int port, bool no_delay);
  ~LoopbackSocket();
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool connected() const { return connected_; }
  int fd() const { return fd_; }

 private:
  int fd_;
  bool connected_ = false;
};

}  // namespace galvora::bench
