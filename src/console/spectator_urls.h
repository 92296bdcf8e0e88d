// The addresses spectators' phones use to reach the web service: the public URL when one is
// given, else "http://ADDRESS:PORT/" for each address of this machine the service listens on,
// loopback left out (a phone cannot reach 127.0.0.1).
#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace galvora::console {

// `own_addresses`: this machine's IPv4 addresses (dotted). `bind`: the address the service
// listens on ("0.0.0.0" or empty: every address).
QStringList SpectatorUrlsFor(const std::string& public_url, const std::string& bind, int port,
                             const std::vector<std::string>& own_addresses);

// This machine's IPv4 addresses on interfaces that are up, loopback included.
std::vector<std::string> OwnIpv4Addresses();

}  // namespace galvora::console
