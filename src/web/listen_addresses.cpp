/*
 * Reads the machine's IPv4 addresses from the operating system and words the startup lines from
 * them. The two functions share no state: the caller hands the list from one to the other, so the
 * wording depends on the arguments alone.
 */
#include "web/listen_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace galvora::web {
namespace {

struct IfAddrsFree {
  void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};

std::string Url(std::string_view host, int port) { return "http://" + std::string(host) + ":" + std::to_string(port) + "/"; }

}  // namespace

std::vector<std::string> MachineAddresses() {
  std::vector<std::string> found;
  ifaddrs* raw = nullptr;
  // A failed query gives the same empty list as a machine without a network.
  if (::getifaddrs(&raw) != 0) return found;
  const std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
  for (const ifaddrs* item = list.get(); item != nullptr; item = item->ifa_next) {
    // An interface may have no address at all; the family test is what makes the cast to
    // sockaddr_in below valid.
    if (item->ifa_addr == nullptr || item->ifa_addr->sa_family != AF_INET) continue;
    if ((item->ifa_flags & IFF_UP) == 0 || (item->ifa_flags & IFF_LOOPBACK) != 0) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr;
    const std::uint32_t a = ntohl(address.s_addr);
    if ((a >> 24) == 127 || (a >> 16) == 0xA9FE) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address, text, sizeof text) == nullptr) continue;
    // An address carried by two interfaces is listed once, in the system's order.
    if (std::find(found.begin(), found.end(), text) == found.end()) found.emplace_back(text);
  }
  return found;
}

std::vector<std::string> ListenNotice(std::string_view bind, int port, std::string_view public_url,
                                      const std::vector<std::string>& machine) {
  std::vector<std::string> lines;
  const bool loopback = bind.starts_with("127.");
  if (!public_url.empty()) lines.push_back("Spectators' address: " + std::string(public_url));
  // With a public address set and a bind outside 127.*, no branch applies and that address is the
  // only line.
  if (loopback) {
    lines.push_back("Listening on this computer only (" + Url(bind, port) +
                    "): phones reach the pages only through the proxy in front of it.");
  } else if (public_url.empty() && bind == "0.0.0.0") {
    for (const std::string& address : machine) lines.push_back("Spectators' address: " + Url(address, port));
    if (machine.empty())
      lines.push_back("No network address found on this computer: phones can reach it once it joins the hall network.");
  } else if (public_url.empty()) {
    lines.push_back("Spectators' address: " + Url(bind, port));
  }
  return lines;
}

}  // namespace galvora::web
