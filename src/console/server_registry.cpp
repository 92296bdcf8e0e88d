/*
 * Keeps the server list and the current server's name in one QSettings store, with no copy cached
 * beside it. Reading starts with Numbers, which finds the entries that exist; Value and Entry then
 * fetch their fields, trimmed. Read, Find and ServerNameExists sync first so that they see changes
 * made elsewhere, while Write rebuilds the whole list and syncs at the end.
 */
#include "console/server_registry.h"

#include <QStringList>

#include <algorithm>

namespace galvora::console {

namespace {

const QString kServerName = QStringLiteral("GalvoraServerName");

QString ServerGroup(int n) { return QStringLiteral("Servers/Server%1/").arg(n); }

}  // namespace

ServerRegistry::ServerRegistry() : settings_(QStringLiteral("Kellivant"), QStringLiteral("Galvora")) {}

// Does not sync first, unlike Read; calling Sync before it picks up another program's change.
QString ServerRegistry::CurrentServerName() const { return settings_.value(kServerName).toString(); }

void ServerRegistry::SetCurrentServerName(const QString& name) {
  settings_.setValue(kServerName, name);
  settings_.sync();
}

std::vector<int> ServerRegistry::Numbers() const {
  bool ok = false;
  const int count = settings_.value(QStringLiteral("Servers/NumServers")).toString().trimmed().toInt(&ok);
  std::vector<int> numbers;
  if (!ok || count < 1) return numbers;
  // Only the entries the file holds: "NumServers" alone may claim any number.
  settings_.beginGroup(QStringLiteral("Servers"));
  const QStringList groups = settings_.childGroups();
  settings_.endGroup();
  for (const QString& group : groups) {
    if (!group.startsWith(QLatin1String("Server"))) continue;
    const int n = group.mid(6).toInt(&ok);
    // Rebuilding the name rejects other spellings: "Server01" also parses to 1 but would be read
    // from "Server1", giving that entry twice. With "NumServers" 3 and groups 1, 3 and 7, the
    // result is 1 and 3.
    if (ok && n >= 1 && n <= count && group == QStringLiteral("Server%1").arg(n)) numbers.push_back(n);
  }
  // The group names are text, and in text order "Server10" comes before "Server2".
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

QString ServerRegistry::Value(int n, const char* key) const {
  return settings_.value(ServerGroup(n) + QLatin1String(key)).toString().trimmed();
}

ServerRegistration ServerRegistry::Entry(int n) const {
  // Filled by position, so the order here must be that of the fields in ServerRegistration.
  return {Value(n, "Name"), Value(n, "IP"),       Value(n, "Host"), Value(n, "Location"),
          Value(n, "Port"), Value(n, "Database"), Value(n, "File")};
}

std::vector<ServerRegistration> ServerRegistry::Read(bool skip_unnamed) const {
  settings_.sync();  // another dialog or copy of the program may have changed the list
  std::vector<ServerRegistration> servers;
  for (const int n : Numbers()) {
    ServerRegistration server = Entry(n);
    if (skip_unnamed && server.name.isEmpty()) continue;
    servers.push_back(std::move(server));
  }
  return servers;
}

std::optional<ServerRegistration> ServerRegistry::Find(const QString& name) const {
  settings_.sync();
  // Stored names are trimmed but `name` is not, so blanks around it prevent a match.
  for (const int n : Numbers())
    if (Value(n, "Name") == name) return Entry(n);
  return std::nullopt;
}

void ServerRegistry::Write(std::vector<ServerRegistration> servers) {
  for (ServerRegistration& server : servers) server.name = server.name.trimmed();
  SortByName(servers);
  // Clears the old keys first. Otherwise the "Port" of a former Server2 would stay and attach
  // itself to the new Server2, since empty optional values are not written below.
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
  settings_.sync();
  const QString wanted = name.trimmed();
  for (const int n : Numbers())
    if (Value(n, "Name").compare(wanted, Qt::CaseInsensitive) == 0) return true;
  return false;
}

void SortByName(std::vector<ServerRegistration>& servers) {
  // Stable, so names that differ only in case keep the order they came in.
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
      // Checked at each digit, so value never exceeds 2559 and cannot overflow: "256" fails at its
      // third digit, "0001" at its fourth.
      if (++digits > 3 || value > 255) return false;
    } else {
      return false;
    }
  }
  // digits is 0 after a final dot, so "1.2.3." has three dots and still fails.
  return dots == 3 && digits > 0;
}

}  // namespace galvora::console
