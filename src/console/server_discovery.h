// Finding PostgreSQL servers for the Locate Server dialog: on this machine (127.0.0.1 and the
// local socket folder) and, when the operator asks, on this machine's own IPv4 subnets by a
// bounded TCP probe of the server port. Entries read "PostgreSQL@" + address.
#pragma once

#include <QStringList>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace galvora::console {

class ServerDiscovery {
 public:
  virtual ~ServerDiscovery() = default;
  virtual QStringList FindLocal() = 0;
  virtual QStringList SearchNetwork(std::chrono::milliseconds limit) = 0;
};

struct TcpDiscoveryOptions {
  int port = 5432;
  std::vector<std::string> local_addresses = {"127.0.0.1"};
  std::string socket_folder = "/var/run/postgresql";
  // The addresses a network search tries; unset: OwnSubnetHosts().
  std::function<std::vector<std::string>()> network_addresses;
  int max_concurrent = 64;
};

class TcpDiscovery : public ServerDiscovery {
 public:
  explicit TcpDiscovery(TcpDiscoveryOptions options = {}) : options_(std::move(options)) {}
  QStringList FindLocal() override;
  QStringList SearchNetwork(std::chrono::milliseconds limit) override;

 private:
  TcpDiscoveryOptions options_;
};

// Those of `addresses` (dotted IPv4) that accept a TCP connection on `port` before `limit` has
// passed, at most `max_concurrent` tried at once; in the order given.
std::vector<std::string> ProbeTcp(const std::vector<std::string>& addresses, int port,
                                  std::chrono::milliseconds limit, int max_concurrent);

// The other hosts of this machine's IPv4 subnets (loopback left out), at most a /24 around each
// of its addresses.
std::vector<std::string> OwnSubnetHosts();

}  // namespace galvora::console
