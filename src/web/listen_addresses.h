// What `serve` tells people about where phones find the pages: the public address when one is
// set, else each network address of the machine the server listens on, or that it listens on
// this computer only (behind a proxy).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace galvora::web {

// The IPv4 addresses of this machine's interfaces that are up, loopback and link-local left out.
std::vector<std::string> MachineAddresses();

// The lines to print for a server bound to `bind` (an IPv4 address, "0.0.0.0" for every
// interface) on `port`, with the public address `public_url` (may be empty) and the machine's
// addresses `machine` (see MachineAddresses).
std::vector<std::string> ListenNotice(std::string_view bind, int port, std::string_view public_url,
                                      const std::vector<std::string>& machine);

}  // namespace galvora::web
