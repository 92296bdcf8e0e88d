// galvora-live-console: the operator window.
#include <QApplication>
#include <QLocale>
#include <QMessageBox>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/connect_to_server.h"
#include "console/connecting_dialog.h"
#include "console/console_options.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/manage_servers_dialog.h"
#include "console/prompter.h"
#include "console/reason_dialog.h"
#include "console/restore_state.h"
#include "console/server_registry.h"
#include "console/wait_for_server.h"
#include "demo/demo_files.h"
#include "queue/queue_file.h"

namespace {

namespace console = galvora::console;

// Handed to both WaitForServer calls in main, so a given database and a registered server are
// retried at the same pace.
constexpr std::chrono::seconds kRetryInterval{3};

// The demo meet's scoring file, written when missing, as a registration.
console::ServerRegistration DemoRegistration() {
  // The callback only reports the path on stderr. The registration below is built from the paths
  // EnsureDefaultDemo returns.
  const galvora::demo::DemoFiles demo = galvora::demo::EnsureDefaultDemo([](const galvora::demo::DemoFiles& files) {
    std::fprintf(stderr, "Writing the demo meet to %s\n", files.database.c_str());
  });
  console::ServerRegistration server;
  server.name = QStringLiteral("Demo Meet");
  server.location = QStringLiteral("Local PC");
  // Only the file is set, with no IP address or host. SaveRecord in Manage Servers accepts such a
  // record because a scoring file can stand in for an address.
  server.file = QString::fromStdString(demo.database.string());
  return server;
}

// The page queue kept beside a scoring file, when there is one.
std::string QueueBeside(const std::string& uri) {
  // Only a SQLite database has a folder to look in. Any other backend gives an empty string, which
  // the caller takes as "no queue".
  if (galvora::data::BackendOf(uri) != galvora::data::Backend::SQLite) return {};
  // For a database at /meets/demo.sqlite this looks for /meets/demo-pages.txt.
  const std::filesystem::path beside =
      std::filesystem::path(std::string(galvora::data::SqlitePath(uri))).parent_path() / "demo-pages.txt";
  // With an error_code, exists() returns false on a file system error instead of throwing, so an
  // unreadable folder counts as having no queue.
  std::error_code ec;
  return std::filesystem::exists(beside, ec) ? beside.string() : std::string();
}

}  // namespace

// Returns 2 for bad arguments, 1 when a database, queue or screenshot fails or a wait for a given
// database is cancelled, and 0 for help, a written screenshot or an operator who chose no server.
int main(int argc, char** argv) {
  QApplication app(argc, argv);  // takes its own options (-platform, ...) out of argv
  // Qt takes the system's locale; numbers stay in the "C" form ("." as decimal separator).
  std::setlocale(LC_NUMERIC, "C");
  QLocale::setDefault(QLocale::c());
  // A connection try left behind by Cancel ends within its connect timeout: the program waits
  // for it rather than exit under it.
  struct WaitForTries {
    // Declared right after app, so it runs on every return below while the QApplication still
    // exists.
    ~WaitForTries() { console::WaitForCancelledRounds(std::chrono::seconds(10)); }
  } wait_for_tries;

  console::ConsoleOptions options;
  try {
    // Skips the program name. QApplication has already removed its own options, so the parser does
    // not meet them.
    options = console::ParseConsoleOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const console::UsageError& e) {
    std::fprintf(stderr, "galvora-live-console: %s\n%s", e.what(), console::kConsoleUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(console::kConsoleUsage, stdout);
    return 0;
  }

  // A copy started after a lost database connection serves what the last one served.
  std::optional<console::RestoreState> restore;
  // The state file is removed once read, so it serves one start. If reading it throws, restore
  // stays empty and the program starts as usual.
  if (!options.restore.empty()) {
    try {
      restore = console::ReadRestoreState(options.restore);
      std::error_code ec;
      std::filesystem::remove(options.restore, ec);
      // For the database and public URL the command line wins and the saved value only fills a
      // gap. A saved port or bind address replaces the option, and listening resumes if either
      // side asks for it.
      if (options.db.empty()) options.db = restore->db;
      if (restore->port) options.port = restore->port;
      if (!restore->bind.empty()) options.bind = restore->bind;
      if (options.public_url.empty()) options.public_url = restore->public_url;
      options.start = options.start || restore->listening;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "galvora-live-console: %s\n", e.what());
    }
  }

  console::MessageBoxPrompter prompter;
  console::ReasonDialogPrompter questions;
  console::ServerRegistry registry;
  console::ManageServersOptions manage;
  manage.make_demo = DemoRegistration;
  // The callback holds references to registry, prompter, questions and manage, so these must be
  // declared before the connector and outlive it.
  console::ServerConnector connector(registry, questions, [&](QWidget* parent) {
    return console::ChooseServerWithDialog(parent, registry, prompter, questions, manage);
  });

  console::WindowOptions window;
  std::unique_ptr<galvora::data::Database> db;
  std::string queue_file = options.open_queue;
  if (!options.db.empty()) {  // a given database skips the registry
    window.db_uri = options.db;
    window.db_given = true;
    if (restore) {
      const std::string uri = options.db;
      // Each try turns a failed open into nullopt, which means "not yet". The lambda owns a copy
      // of uri because a try may still be running after Cancel has ended the wait.
      std::optional<console::ServerConnection> connection = console::WaitForServer(
          nullptr, QString::fromStdString(galvora::data::DisplayName(uri)),
          [uri]() -> std::optional<console::ServerConnection> {
            try {
              return console::ServerConnection{{}, uri, console::OpenScoringDatabase(uri)};
            } catch (const std::exception&) {
              return std::nullopt;
            }
          },
          kRetryInterval);
      // A given database has no list of servers to fall back on, so giving up ends the program.
      if (!connection) return 1;
      db = std::move(connection->db);
    }
    try {
      // After a restore the wait above has already opened the database. Otherwise this is a single
      // attempt, and a failure ends the program.
      if (!db) db = console::OpenScoringDatabase(window.db_uri);
      if (!queue_file.empty()) window.queue = galvora::queue::ReadQueueFile(queue_file);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "galvora-live-console: %s\n", e.what());
      return 1;
    }
    window.server_name = QString::fromStdString(galvora::data::DisplayName(window.db_uri));
  } else {
    std::optional<console::ServerConnection> connection;
    try {
      // A restored start without a database waits for the server last in use. With no such name it
      // goes straight to the ordinary start-up.
      if (restore && !registry.CurrentServerName().isEmpty()) {
        const QString name = registry.CurrentServerName();
        const console::ConnectorOptions connect_options = connector.options();
        connection = console::WaitForServer(
            nullptr, name,
            [&registry, name, connect_options]() -> std::optional<console::ServerConnection> {
              console::Round round = console::TryServer(registry, name, connect_options);
              if (round.result != console::RoundResult::kConnected) return std::nullopt;
              return console::ServerConnection{name, round.uri, std::move(round.db)};
            },
            kRetryInterval);
      }
      if (!connection) connection = connector.StartUp(nullptr);  // Cancel while waiting leads here too
      if (!connection) return 0;  // the operator gave up
      // The queue beside the file is used only when no queue was named and nothing was restored.
      if (queue_file.empty() && !restore) queue_file = QueueBeside(connection->uri);
      if (!queue_file.empty()) window.queue = galvora::queue::ReadQueueFile(queue_file);
    } catch (const std::exception& e) {
      QMessageBox::critical(nullptr, QStringLiteral("Application Error"), QString::fromStdString(e.what()));
      return 1;
    }
    window.db_uri = connection->uri;
    window.server_name = connection->name;
    db = std::move(connection->db);
  }
  // Runs after both branches, so the restored queue replaces one read from a file above.
  if (restore) {
    window.queue = restore->queue;
    window.meet1 = restore->meet1;
    window.refresh = restore->refresh;
  }
  window.servers = &connector;
  window.templates = console::TemplateFolder();
  window.start = options.start;
  window.port = options.port;
  window.bind = options.bind;
  window.public_url = options.public_url;

  // The window takes over the database. It is declared last and so destroyed first, while the
  // connector and prompter it was given still exist.
  console::TfrmGLMain main_window(std::move(window), std::move(db), prompter);
  main_window.show();
  if (!options.screenshot.empty()) {
    // A few rounds: what one round starts (--start) lays the window out again in the next.
    for (int round = 0; round < 4; ++round) QCoreApplication::processEvents();
    if (!main_window.grab().save(QString::fromStdString(options.screenshot), "PNG")) {
      std::fprintf(stderr, "galvora-live-console: cannot write %s\n", options.screenshot.c_str());
      return 1;
    }
    return 0;
  }
  return app.exec();
}
