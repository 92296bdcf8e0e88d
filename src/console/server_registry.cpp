#include "console/server_registry.h"

#include <algorithm>

namespace galvora::console {

namespace {

const QString kServerName = QStringLiteral("GalvoraServerName");

QString ServerGroup(int n) { return QStringLiteral("Servers/Server%1/").arg(n); }

}  // namespace

ServerRegistry::ServerRegistry() : settings_(QStringLiteral("Kellivant"), QStringLiteral("Galvora")) {}

QString ServerRegistry::CurrentServerName() const { return settings_.value(kServerName).toString(); }

void ServerRegistry::SetCurrentServerName(const QString& name) {
  settings_.setValue(kServerName, name);
  settings_.sync();
}

std::vector<ServerRegistration> ServerRegistry::Read(bool skip_unnamed) const {
  settings_.sync();  // another dialog or copy of the program may have changed the list
  bool ok = false;
  const int count = settings_.value(QStringLiteral("Servers/NumServers")).toString().trimmed().toInt(&ok);
  std::vector<ServerRegistration> servers;
  for (int n = 1; ok && n <= count; ++n) {
    const QString group = ServerGroup(n);
    auto value = [&](const char* key) { return settings_.value(group + QLatin1String(key)).toString().trimmed(); };
    ServerRegistration server{value("Name"), value("IP"),       value("Host"), value("Location"),
                              value("Port"), value("Database"), value("File")};
    if (skip_unnamed && server.name.isEmpty()) continue;
    servers.push_back(std::move(server));
  }
  return servers;
}

std::optional<ServerRegistration> ServerRegistry::Find(const QString& name) const {
  for (ServerRegistration& server : Read(false))
    if (server.name == name) return std::move(server);
  return std::nullopt;
}

void ServerRegistry::Write(std::vector<ServerRegistration> servers) {
  for (ServerRegistration& server : servers) server.name = server.name.trimmed();
  SortByName(servers);
  settings_.remove(QStringLiteral("Servers"));
  settings_.setValue(QStringLiteral("Servers/NumServers"), static_cast<int>(servers.size()));
  int n = 0;
  for (const ServerRegistration& server : servers) {
    const QString group = ServerGroup(++n);
    settings_.setValue(group + QStringLiteral("Name"), server.name);
    settings_.setValue(group + QStringLiteral("IP"), server.ip.trimmed());
    settings_.setValue(group + QStringLiteral("Host"), server.host.trimmed());
    settings_.setValue(group + QStringLiteral("Location"), server.location.trimmed());
    // Our own values are written only where they are set.
    auto optional = [&](const char* key, const QString& value) {
      if (!value.trimmed().isEmpty()) settings_.setValue(group + QLatin1String(key), value.trimmed());
    };
    optional("Port", server.port);
    optional("Database", server.database);
    optional("File", server.file);
  }
  settings_.sync();
}

bool ServerRegistry::ServerNameExists(const QString& name) const {
  const QString wanted = name.trimmed();
  for (const ServerRegistration& server : Read(false))
    if (server.name.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void SortByName(std::vector<ServerRegistration>& servers) {
  std::stable_sort(servers.begin(), servers.end(), [](const ServerRegistration& a, const ServerRegistration& b) {
    return a.name.trimmed().compare(b.name.trimmed(), Qt::CaseInsensitive) < 0;
  });
}

bool IsValidIPAddress(QStringView text) {
  if (text.size() >= 16 || text.startsWith(u'.')) return false;
  int dots = 0;
  int digits = 0;
  int value = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'.') {
      if (digits == 0) return false;  // ".." or a leading "."
      ++dots;
      digits = 0;
      value = 0;
    } else if (c >= u'0' && c <= u'9') {
      value = value * 10 + (c.unicode() - u'0');
      if (++digits > 3 || value > 255) return false;
    } else {
      return false;
    }
  }
  return dots == 3 && digits > 0;
}

}  // namespace galvora::console
