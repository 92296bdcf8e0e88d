/*
 * Looks for servers by starting many non-blocking TCP connections at once and polling them until a
 * deadline. TcpDiscovery chooses the addresses, from its options or from the machine's own
 * interfaces, and turns those that answered into entries; FindLocal also looks for the Unix socket
 * file. An entry shows only that something accepts connections there or that the file exists,
 * because no data is exchanged.
 */
#include "console/server_discovery.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace galvora::console {

namespace {

QString Entry(const std::string& address) { return QStringLiteral("PostgreSQL@") + QString::fromStdString(address); }

// A connection still being made; index leads back to its place in the address list, which lets
// results keep the caller's order.
struct Pending {
  int fd = -1;
  std::size_t index = 0;
};

}  // namespace

std::vector<std::string> ProbeTcp(const std::vector<std::string>& addresses, int port,
                                  std::chrono::milliseconds limit, int max_concurrent) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  std::vector<bool> open(addresses.size(), false);
  std::vector<Pending> pending;
  std::size_t next = 0;
  while (Clock::now() < deadline && (next < addresses.size() || !pending.empty())) {
    // Tops the batch up to max_concurrent, so each settled attempt frees a slot for the next
    // address.
    while (next < addresses.size() && static_cast<int>(pending.size()) < max_concurrent) {
      const std::size_t index = next++;
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_port = htons(static_cast<std::uint16_t>(port));
      // Text that is not a dotted IPv4 address is skipped and never counts as open.
      if (::inet_pton(AF_INET, addresses[index].c_str(), &addr.sin_addr) != 1) continue;
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        open[index] = true;
        ::close(fd);
      } else if (errno == EINPROGRESS) {
        // The usual result of a non-blocking connect: the outcome arrives later, through poll.
        pending.push_back({fd, index});
      } else {
        ::close(fd);
      }
    }
    if (pending.empty()) continue;
    std::vector<pollfd> fds;
    for (const Pending& p : pending) fds.push_back({p.fd, POLLOUT, 0});
    // Waits for the time left but at most 50 ms: 400 left waits 50, 20 left waits 20. The lower
    // bound matters because poll takes a negative timeout as no limit.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    ::poll(fds.data(), fds.size(), static_cast<int>(std::clamp<long long>(left, 0, 50)));
    std::vector<Pending> still;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      // No event means still connecting. A refused connection does raise one, so SO_ERROR has to
      // tell it from a success.
      if (fds[i].revents == 0) {
        still.push_back(pending[i]);
        continue;
      }
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &size);
      if (error == 0) open[pending[i].index] = true;
      ::close(pending[i].fd);
    }
    pending.swap(still);
  }
  // Attempts cut off by the deadline count as not open, but their descriptors still have to be
  // closed.
  for (const Pending& p : pending) ::close(p.fd);
  std::vector<std::string> found;
  for (std::size_t i = 0; i < addresses.size(); ++i)
    if (open[i]) found.push_back(addresses[i]);
  return found;
}

std::vector<std::string> OwnSubnetHosts() {
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return {};
  // Sets drop the duplicates of overlapping subnets, and host byte order makes them sort in
  // ascending address order.
  std::set<std::uint32_t> own;
  std::set<std::uint32_t> hosts;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // getifaddrs can list an interface without an address, so the pointer is tested before the
    // family is read.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask) continue;
    const std::uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
    if ((address >> 24) == 127) continue;
    std::uint32_t mask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
    // A /16 is cut to the /24 around the address, at most 254 hosts; a /30 keeps its own mask and
    // gives 2.
    mask |= 0xFFFFFF00u;  // at most a /24
    own.insert(address);
    const std::uint32_t network = address & mask;
    const std::uint32_t broadcast = network | ~mask;
    // Leaves out the network and broadcast addresses; for a /32 the two are equal and nothing is
    // added.
    for (std::uint32_t host = network + 1; host < broadcast; ++host) hosts.insert(host);
  }
  ::freeifaddrs(list);
  std::vector<std::string> text;
  for (const std::uint32_t host : hosts) {
    // Filtered only after the interface loop, since one subnet may contain the address of an
    // interface listed later.
    if (own.contains(host)) continue;
    in_addr addr{htonl(host)};
    char buffer[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, buffer, sizeof buffer);
    text.emplace_back(buffer);
  }
  return text;
}

QStringList TcpDiscovery::FindLocal() {
  QStringList entries;
  for (const std::string& address : ProbeTcp(options_.local_addresses, options_.port, std::chrono::milliseconds(500), 4))
    entries << Entry(address);
  std::error_code ec;
  const std::filesystem::path socket =
      std::filesystem::path(options_.socket_folder) / (".s.PGSQL." + std::to_string(options_.port));
  // An empty folder turns this check off. The entry names the folder, not the socket file, as
  // PostgreSQL clients take the folder as host.
  if (!options_.socket_folder.empty() && std::filesystem::exists(socket, ec)) entries << Entry(options_.socket_folder);
  return entries;
}

QStringList TcpDiscovery::SearchNetwork(std::chrono::milliseconds limit) {
  const std::vector<std::string> addresses =
      options_.network_addresses ? options_.network_addresses() : OwnSubnetHosts();
  QStringList entries;
  for (const std::string& address : ProbeTcp(addresses, options_.port, limit, options_.max_concurrent))
    entries << Entry(address);
  return entries;
}

}  // namespace galvora::console
