/*
 * Turns a server registration into an open, version-checked database, or into a question for the
 * operator. A registration is expanded into an ordered list of addresses, these are tried one
 * after another until one opens, and the opened database is then checked for its version; the
 * outcome travels in a Round. ServerConnector repeats such rounds: a failed Round becomes a
 * Question, and a Yes leads to the chooser, which changes the registry's current server before the
 * next round reads it. The round functions take all their input as arguments and keep no state
 * between calls, so a round can run away from the window's thread.
 */
#include "console/connect_to_server.h"

#include <unistd.h>

#include <arpa/inet.h>

#include <chrono>
#include <exception>

#include "console/connecting_dialog.h"

namespace galvora::console {

namespace {

// A conninfo value in single quotes, with quotes and backslashes escaped.
std::string ConnValue(const std::string& value) {
  // The quotes keep a value with spaces in one piece and let an empty value be written as ''. A
  // value such as o'brien comes out as 'o\'brien'; without the backslash libpq would end the value
  // after the o and fail to parse the rest.
  std::string quoted = "'";
  for (const char c : value) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

// Names no user and no password, so libpq takes those from its own defaults, environment or
// password file. `host` may also be a folder: libpq treats a value that starts with a slash as a
// socket folder.
std::string ConnInfo(const std::string& host, const std::string& port, const std::string& dbname) {
  return "host=" + ConnValue(host) + " port=" + ConnValue(port) + " dbname=" + ConnValue(dbname);
}

// The configured name wins over the system's. The result is empty when the system gives no name,
// and IsThisMachine then skips the comparison.
std::string ThisHost(const ConnectorOptions& options) {
  if (!options.this_host.empty()) return options.this_host;
  char name[256] = {};
  // One byte less than the buffer is offered, so the last byte stays zero and the name is
  // terminated even when the system had to cut it.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// Compares text and literal addresses without resolving names, so an alias of this machine that is
// neither "localhost" nor its own name counts as another machine.
bool IsThisMachine(const QString& host, const ConnectorOptions& options) {
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  const std::string own = ThisHost(options);
  if (!own.empty() && host.compare(QString::fromStdString(own), Qt::CaseInsensitive) == 0) return true;
  const std::string text = host.toStdString();
  in_addr v4{};
  if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  return text == "::1";
}

QString Quoted(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

// libpq's words for a password it could not find, made plain.
QString ConnectionFailure(const std::exception& e) {
  // The match is on libpq's English wording; a message in other words passes through unchanged.
  QString text = QString::fromStdString(e.what());
  if (text.contains(QStringLiteral("no password supplied")))
    text += QStringLiteral(
        "\nThe server asks for a password. Galvora Live keeps none: put it in ~/.pgpass (or a "
        "PostgreSQL service file, or PGPASSWORD) for this server.");
  return text;
}

// Whether the server at `attempt` has the database, asked of its "postgres" database; nullopt
// when that cannot be reached either.
std::optional<bool> DatabaseExists(const ConnectionTry& attempt, const std::string& dbname) {
  try {
    // The same host and port as the failed try, but another database name, so a success here shows
    // that the server itself is reachable and accepts this login.
    auto db = data::OpenDatabase(ConnInfo(attempt.host, attempt.port, "postgres"));
    auto rows = db->Query("select 1 from pg_database where datname = " + data::Dialect::Quote(dbname));
    return rows->Next();
  } catch (const std::exception&) {
    // A failed query lands here as well as a failed connection, so "cannot tell" stays apart from
    // a definite "no such database".
    return std::nullopt;
  }
}

// A server that answers, even to refuse, does so well within this; a try that lasted this long
// met silence and ended at the connect timeout.
constexpr std::chrono::seconds kSilence{2};

// The try as the operator reads it: "10.0.0.5, port 5432", a socket folder, or the file.
QString Describe(const ConnectionTry& attempt) {
  // An empty host marks the file try, since ConnectionTries leaves host and port empty for it.
  if (attempt.host.empty()) return QString::fromStdString(std::string(data::SqlitePath(attempt.uri)));
  return QString::fromStdString(attempt.host) + QStringLiteral(", port ") + QString::fromStdString(attempt.port);
}

}  // namespace

std::vector<ConnectionTry> ConnectionTries(const ServerRegistration& server, const ConnectorOptions& options) {
  std::vector<ConnectionTry> tries;
  if (!server.file.isEmpty()) {
    tries.push_back({"sqlite:" + server.file.toStdString(), {}, {}});
    return tries;
  }
  const std::string port = server.port.isEmpty() ? std::to_string(kDefaultPgPort) : server.port.toStdString();
  const std::string dbname = server.database.isEmpty() ? kDefaultDatabase : server.database.toStdString();
  if (!server.ip.isEmpty())
    tries.push_back({ConnInfo(server.ip.toStdString(), port, dbname), server.ip.toStdString(), port});
  const bool folder = server.host.startsWith(u'/');
  if (!server.host.isEmpty() && !folder)
    tries.push_back({ConnInfo(server.host.toStdString(), port, dbname), server.host.toStdString(), port});
  // Only the host field is tested for being this machine; a loopback address in the IP field alone
  // adds no socket try. The port goes along with the folder because it is part of the socket's
  // file name.
  if (folder || (!server.host.isEmpty() && IsThisMachine(server.host, options))) {
    const std::string socket = folder ? server.host.toStdString() : options.socket_folder;
    tries.push_back({ConnInfo(socket, port, dbname), socket, port});
  }
  return tries;
}

Round TryServer(const ServerRegistry& registry, const QString& name, const ConnectorOptions& options) {
  const std::optional<ServerRegistration> server = registry.Find(name);
  if (!server) return Round{};  // kNotRegistered
  return TryRegistration(*server, options);
}

// An empty `trying` is allowed. Connection and version-check exceptions become results, and a
// Round that isn't kConnected leaves here without an open database.
Round TryRegistration(const ServerRegistration& server, const ConnectorOptions& options,
                      const TryingCallback& trying) {
  Round round;
  // Set before the loop, so that running out of addresses needs no further assignment.
  round.result = RoundResult::kUnreachable;
  const std::string dbname = server.database.isEmpty() ? kDefaultDatabase : server.database.toStdString();
  for (const ConnectionTry& attempt : ConnectionTries(server, options)) {
    if (trying) trying(Describe(attempt));
    const auto started = std::chrono::steady_clock::now();
    try {
      round.db = data::OpenDatabase(attempt.uri);
      round.uri = attempt.uri;
      break;
    } catch (const std::exception& e) {
      // Each failure replaces the one before, so the operator reads about the last address tried.
      round.failure = ConnectionFailure(e);
    }
    // A server that stayed silent until the connect timeout would only do so again.
    if (std::chrono::steady_clock::now() - started >= kSilence) continue;
    // A file has no "postgres" database to ask. For a server, a definite "no" ends the round at
    // once without trying the remaining addresses, while a "yes" or nullopt goes on to the next
    // one. A connection refused after a few milliseconds reaches this point; a try that took 3
    // seconds has already moved on.
    if (server.file.isEmpty()) {
      const std::optional<bool> exists = DatabaseExists(attempt, dbname);
      if (exists.has_value() && !*exists) {
        round.result = RoundResult::kAliasNotFound;
        return round;
      }
    }
  }
  if (!round.db) {
    // With no tries the loop sets no failure text, and the operator's question would show an empty
    // reason.
    if (round.failure.isEmpty()) round.failure = QStringLiteral("The registration names no address to connect to.");
    return round;
  }
  try {
    // An exception here means a database that opened but couldn't be read for its version, which
    // is told to the operator as not configured rather than unreachable.
    round.version = data::CheckDatabaseVersion(*round.db);
  } catch (const std::exception&) {
    round.db.reset();
    round.result = RoundResult::kNotConfigured;
    return round;
  }
  if (round.version.older() || round.version.newer()) {
    // Closes the connection before returning; the version stays in the round because QuestionFor
    // builds its text from it.
    round.db.reset();
    round.result = round.version.older() ? RoundResult::kOlder : RoundResult::kNewer;
    return round;
  }
  round.result = RoundResult::kConnected;
  return round;
}

Question QuestionFor(const Round& round, const QString& server_name) {
  const QString title = QStringLiteral("Galvora Server Connection");
  const QString other = QStringLiteral("Would you like to select a different server?");
  const QString locate = QStringLiteral(
      "Would you like to try to locate a different server?  If not, please run Galvora to create a new database.");
  switch (round.result) {
    // Both leave the switch for the "not registered" question at the end. ConnectToServer returns
    // a connected round before it asks, so in its loop that question stands for kNotRegistered.
    case RoundResult::kConnected:
    case RoundResult::kNotRegistered:
      break;
    case RoundResult::kUnreachable:
      return {QuestionIcon::kError, title,
              QStringLiteral("Galvora Live was unable to connect to the server ") + Quoted(server_name) + u'.', other,
              QStringLiteral("The reason is:\n") + round.failure};
    case RoundResult::kAliasNotFound:
      return {QuestionIcon::kQuestion, title,
              QStringLiteral("The \"Galvora\" database alias could not be found on the server ") + Quoted(server_name) +
                  u'.',
              locate, QString()};
    case RoundResult::kNotConfigured:
      return {QuestionIcon::kQuestion, title,
              QStringLiteral("The \"Galvora\" database alias on the server ") + Quoted(server_name) +
                  QStringLiteral(" is not properly configured and cannot be used."),
              locate, QString()};
    case RoundResult::kOlder:
    case RoundResult::kNewer: {
      const bool older = round.result == RoundResult::kOlder;
      QString content = QString::fromStdString(data::VersionMismatchLines(round.version)) + QStringLiteral("\n\n");
      content += older ? QStringLiteral(
                             "It is most likely because your version of Galvora Live is newer than the version of "
                             "Galvora that was used to create the database.  You should run Galvora to update the "
                             "database to the current version.")
                       : QStringLiteral(
                             "It is most likely because your version of Galvora Live is older than the version of "
                             "Galvora that was used to create the database.  You should consider updating Galvora "
                             "Live to the most current version.");
      content += QStringLiteral("\n\nWould you like to select a different Galvora Database on a different server?");
      return {QuestionIcon::kWarning, QStringLiteral("Database Version Mismatch"),
              QStringLiteral("The database version you are accessing on the server ") + Quoted(server_name) +
                  (older ? QStringLiteral(" is older than the database version that Galvora Live is expecting.")
                         : QStringLiteral(" is newer than the database version that Galvora Live is expecting.")),
              content, QString()};
    }
  }
  return {QuestionIcon::kError, title,
          QStringLiteral("Galvora Live was unable to find the server ") + Quoted(server_name) +
              QStringLiteral(" in the list of registered servers."),
          other, QString()};
}

// Keeps references to the registry and the prompter, so both must outlive the connector; the
// chooser and the options are its own.
ServerConnector::ServerConnector(ServerRegistry& registry, QuestionPrompter& questions, Chooser choose,
                                 ConnectorOptions options)
    : registry_(registry), questions_(questions), choose_(std::move(choose)), options_(std::move(options)) {}

std::optional<ServerConnection> ServerConnector::ConnectToServer(QWidget* parent) {
  for (;;) {
    // Read anew in each pass, because ChooseServer may have changed the current server since the
    // last one.
    const QString name = registry_.CurrentServerName();
    Round round = TryServerShowingProgress(parent, registry_, name, options_);
    if (round.result == RoundResult::kConnected) return ServerConnection{name, round.uri, std::move(round.db)};
    if (!questions_.Ask(parent, QuestionFor(round, name))) return std::nullopt;
    if (!ChooseServer(parent)) return std::nullopt;
  }
}

std::optional<ServerConnection> ServerConnector::StartUp(QWidget* parent) {
  // The chosen name isn't passed on: ConnectToServer reads it from the registry, so the chooser
  // must have stored it by the time it returns true.
  if (registry_.CurrentServerName().isEmpty() && !ChooseServer(parent)) return std::nullopt;
  return ConnectToServer(parent);
}

}  // namespace galvora::console
