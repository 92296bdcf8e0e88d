/*
 * Builds the links to show spectators, in order of precedence: the public URL, a specific bind
 * address, then the machine's own addresses. OwnIpv4Addresses can supply that last list;
 * SpectatorUrlsFor does no network lookup itself.
 */
#include "console/spectator_urls.h"

#include <QNetworkInterface>

namespace galvora::console {
namespace {

bool IsLoopback(const std::string& address) { return address.starts_with("127."); }

QString UrlOf(const std::string& address, int port) {
  return QStringLiteral("http://%1:%2/").arg(QString::fromStdString(address)).arg(port);
}

}  // namespace

QStringList SpectatorUrlsFor(const std::string& public_url, const std::string& bind, int port,
                             const std::vector<std::string>& own_addresses) {
  // Returned as given, without adding the port or a slash.
  if (!public_url.empty()) return {QString::fromStdString(public_url)};
  QStringList urls;
  if (!bind.empty() && bind != "0.0.0.0") {
    // A service bound to loopback yields an empty list, since it does not listen on own_addresses.
    if (!IsLoopback(bind)) urls << UrlOf(bind, port);
    return urls;
  }
  // An address that occurs twice in the list is shown once.
  for (const std::string& address : own_addresses)
    if (!IsLoopback(address) && !urls.contains(UrlOf(address, port))) urls << UrlOf(address, port);
  return urls;
}

std::vector<std::string> OwnIpv4Addresses() {
  std::vector<std::string> addresses;
  for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
    if (!interface.flags().testFlag(QNetworkInterface::IsUp)) continue;
    for (const QNetworkAddressEntry& entry : interface.addressEntries())
      if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
        addresses.push_back(entry.ip().toString().toStdString());
  }
  return addresses;
}

}  // namespace galvora::console
