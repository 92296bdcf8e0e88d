// The registered scoring database servers and the server in use, kept in
// QSettings("Kellivant", "Galvora"): "GalvoraServerName" and the list "Servers/NumServers",
// "Servers/Server<n>/Name", "IP", "Host", "Location" (numbered from 1 in name order), with our
// optional "Port", "Database" and "File" of each registration.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace galvora::console {

struct ServerRegistration {
  QString name;      // display name; unique without regard to case and surrounding blanks
  QString ip;        // dotted IPv4 address, or empty
  QString host;      // host name, a socket folder path, or empty
  QString location;  // "LAN / WAN", "Local PC", "Remote" or empty; shown only
  QString port;      // PostgreSQL port; empty for 5432
  QString database;  // database name; empty for "galvora"
  QString file;      // a SQLite scoring file opened in-process instead of a server, or empty

  bool operator==(const ServerRegistration&) const = default;
};

inline constexpr int kDefaultPgPort = 5432;
inline constexpr char kDefaultDatabase[] = "galvora";

class ServerRegistry {
 public:
  ServerRegistry();

  // "GalvoraServerName" as stored (not trimmed).
  QString CurrentServerName() const;
  void SetCurrentServerName(const QString& name);

  // Every registration in stored order, each value trimmed; with `skip_unnamed`, entries
  // without a name are left out. Only the "Server<n>" entries the file holds are read, n from 1
  // to "NumServers" (none when that is missing, not a number or below 1).
  std::vector<ServerRegistration> Read(bool skip_unnamed = true) const;
  // The first registration whose trimmed name equals `name` exactly (case and all).
  std::optional<ServerRegistration> Find(const QString& name) const;
  // Replaces the whole list: names trimmed, sorted by name without regard to case, numbered from 1.
  void Write(std::vector<ServerRegistration> servers);
  // Whether a stored name equals `name`, both trimmed, without regard to case.
  bool ServerNameExists(const QString& name) const;

  void Sync() { settings_.sync(); }

 private:
  std::vector<int> Numbers() const;  // the entries held, in order
  QString Value(int n, const char* key) const;
  ServerRegistration Entry(int n) const;

  mutable QSettings settings_;
};

// Sorts by name without regard to case (the order of the list and of its numbering).
void SortByName(std::vector<ServerRegistration>& servers);

// A dotted IPv4 address: exactly four groups of one to three digits, each at most 255
// (leading zeros allowed: "192.168.001.010" passes).
bool IsValidIPAddress(QStringView text);

}  // namespace galvora::console
