// Connecting the operator window to its registered scoring database: one quiet round (look the
// server up, try its addresses, check the database and its version) and the rounds with the
// operator's questions in between, until a verified database is open or the operator gives up.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/reason_dialog.h"
#include "console/server_registry.h"
#include "data/database.h"
#include "data/version.h"

class QWidget;

namespace galvora::console {

struct ConnectorOptions {
  // Where this machine's PostgreSQL server has its Unix-domain socket.
  std::string socket_folder = "/var/run/postgresql";
  // This machine's name (besides "localhost" and loopback addresses); empty: the system's.
  std::string this_host;
};

// One way to reach a registration's database: a libpq conninfo or a "sqlite:" file.
struct ConnectionTry {
  std::string uri;
  std::string host;  // PostgreSQL: the host or socket folder, and the port
  std::string port;
};

// The tries for a registration, in order: a file alone; else the IP over TCP, the host over
// TCP (unless it is a folder), and the socket folder when the host is this machine or a folder.
std::vector<ConnectionTry> ConnectionTries(const ServerRegistration& server, const ConnectorOptions& options);

enum class RoundResult { kConnected, kNotRegistered, kUnreachable, kAliasNotFound, kNotConfigured, kOlder, kNewer };

struct Round {
  RoundResult result = RoundResult::kNotRegistered;
  QString failure;                     // the last connection failure (kUnreachable)
  std::string uri;                     // the database reached
  std::unique_ptr<data::Database> db;  // open and verified when kConnected
  data::VersionCheckResult version;    // kOlder, kNewer
};

// What a round is trying now, for the operator ("127.0.0.1, port 5432"); called on the round's
// thread.
using TryingCallback = std::function<void(const QString& trying)>;

// One round without questions for `server`; safe on any thread. Each address is tried once: only
// a server that answered quickly is asked again whether it has the database at all.
Round TryRegistration(const ServerRegistration& server, const ConnectorOptions& options,
                      const TryingCallback& trying = {});

// One round without questions for the server registered as `name` (matched exactly).
Round TryServer(const ServerRegistry& registry, const QString& name, const ConnectorOptions& options);

// The question the operator is asked after a failed round (the answer Yes chooses another server).
Question QuestionFor(const Round& round, const QString& server_name);

struct ServerConnection {
  QString name;
  std::string uri;
  std::unique_ptr<data::Database> db;
};

class ServerConnector {
 public:
  // Shows the Manage Servers dialog; true when the operator chose a server (then written as
  // "GalvoraServerName").
  using Chooser = std::function<bool(QWidget* parent)>;

  ServerConnector(ServerRegistry& registry, QuestionPrompter& questions, Chooser choose,
                  ConnectorOptions options = {});

  bool ChooseServer(QWidget* parent) { return choose_(parent); }
  // Rounds until connected (the verified database) or given up (nullopt). A failed round asks
  // the operator whether to choose another server; No gives up. Each round runs off the
  // window's thread, shown with a Cancel button when it takes a moment (ConnectingDialog).
  std::optional<ServerConnection> ConnectToServer(QWidget* parent);
  // The start: with no current server the operator chooses one first (cancelling gives up).
  std::optional<ServerConnection> StartUp(QWidget* parent);

  ServerRegistry& registry() { return registry_; }
  QuestionPrompter& questions() { return questions_; }
  const ConnectorOptions& options() const { return options_; }

 private:
  ServerRegistry& registry_;
  QuestionPrompter& questions_;
  Chooser choose_;
  ConnectorOptions options_;
};

}  // namespace galvora::console
