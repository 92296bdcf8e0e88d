/*
 * Parses comma-separated integers and opens a blocking IPv4 loopback connection whose outcome is
 * kept as a flag, so callers test it before sending.
 */
#include "bench_support.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace galvora::bench {

void AppendPageList(std::string_view list, std::vector<int>& pages) {
  for (std::size_t pos = 0; pos < list.size();) {
    std::size_t end = list.find(',', pos);
    // The last part has no comma and runs to the end; pos then passes the size and the loop stops.
    // "3," yields just 3, while "3,,4" hands std::stoi an empty string, which throws.
    if (end == std::string_view::npos) end = list.size();
    pages.push_back(std::stoi(std::string(list.substr(pos, end - pos))));
    pos = end + 1;
  }
}

LoopbackSocket::LoopbackSocket(int port, bool no_delay) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  if (fd_ < 0) throw std::runtime_error("socket failed");
  timeval tv{30, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (no_delay) {
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

LoopbackSocket::~LoopbackSocket() { ::close(fd_); }

}  // namespace galvora::bench
