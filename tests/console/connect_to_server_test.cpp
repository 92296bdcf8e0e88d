// Connecting to the registered server: addresses tried in turn, the database and its version
// checked, the operator's questions, and the start with empty settings. The servers are the test
// run's PostgreSQL cluster on loopback and SQLite files.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "console/connect_to_server.h"
#include "console/connecting_dialog.h"
#include "console/console_fixture.h"
#include "console/server_fixture.h"
#include "support/test_db.h"

namespace galvora::console {
namespace {

// Runs TryServer, QuestionFor and ServerConnector against live servers and checks both the outcome
// and the wording put to the operator. Building the fixture wipes the settings, creates a
// PostgreSQL database with two meets and takes its socket folder for the connector options. A test
// then registers a server and tries it by name; the resulting Round goes to QuestionFor, or a
// ServerConnector runs the whole exchange with scripted answers and a scripted chooser. The last
// test swaps the cluster for a mute loopback listener and reads its connection count after the
// cancelled try has ended.
class ConnectToServerTest : public ::testing::Test {
 protected:
  ConnectToServerTest() {
    setenv("PGUSER", "postgres", 1);  // credentials come from libpq's own means
    // Settings outlive the process, so whatever an earlier test or run stored has to go before a
    // test builds its own state.
    ClearSettings();
    meet_ = testing::FixtureMeet::OnPostgres();
    AddTwoMeets(*meet_);
    const auto settings = ConnSettings(meet_->uri());
    // The fixture's URI reaches the cluster through its socket folder, given as the host, so the
    // folder is taken from there and not assumed.
    socket_folder_ = settings.at("host");
    options_.socket_folder = socket_folder_;
    // A fixed name keeps the real machine's name out of the tests: "scoring-pc" below is then a
    // foreign host wherever they run.
    options_.this_host = "galvora-test-host";
  }

  // Goes through the registry on purpose: the server is written first and then looked up by its
  // own name, so a test covers the stored registration as well as the connection.
  Round Try(const ServerRegistration& server) {
    registry_.Write({server});
    return TryServer(registry_, server.name, options_);
  }
  // The database comes from the fixture's URI; the two addresses are the test's choice, `ip` being
  // tried before `host`. An empty string leaves that address out of the tries.
  ServerRegistration Main(const QString& ip, const QString& host) {
    return RegistrationOf("Main", meet_->uri(), ip, host);
  }

  // A pointer, because the database may be created only in the constructor's body, after PGUSER is
  // set.
  std::unique_ptr<testing::FixtureMeet> meet_;
  std::string socket_folder_;
  ConnectorOptions options_;
  ServerRegistry registry_;
  // Hands out `answers` to the questions in turn and answers No once they are used up; `asked`
  // keeps growing until a test clears it.
  RecordingQuestions questions_;
};

TEST_F(ConnectToServerTest, AddressesAreTriedInTurnAndTheLastFailureIsTheReason) {
  // 127.0.0.2 refuses: the cluster listens on 127.0.0.1 only.
  Round round = Try(Main(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")));
  // An assertion and not an expectation, since the lines below use round.db, which a failed round
  // leaves empty.
  ASSERT_EQ(round.result, RoundResult::kConnected) << round.failure.toStdString();
  EXPECT_NE(round.uri.find("host='127.0.0.1'"), std::string::npos) << round.uri;
  EXPECT_EQ(round.db->Query("select count(*) from Meets")->Next(), true);

  // A loopback host is this machine: after TCP, its socket folder.
  round = Try(Main(QString(), QStringLiteral("127.0.0.2")));
  ASSERT_EQ(round.result, RoundResult::kConnected) << round.failure.toStdString();
  EXPECT_NE(round.uri.find(socket_folder_), std::string::npos) << round.uri;

  // Nothing answers: the socket folder's failure is the reason shown.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "galvora-no-socket";
  // The folder must exist but hold no socket. A folder left by an earlier run does no harm, as
  // create_directories accepts one that is already there.
  std::filesystem::create_directories(empty);
  // Stays changed for the rest of this test: the tries below all see the folder without a socket.
  options_.socket_folder = empty.string();
  round = Try(Main(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2")));
  ASSERT_EQ(round.result, RoundResult::kUnreachable);
  // Only the socket try mentions this path, so finding it proves that the last failure was kept
  // and not the refusals over TCP.
  EXPECT_TRUE(round.failure.contains(QString::fromStdString(empty.string()))) << round.failure.toStdString();
  const Question question = QuestionFor(round, QStringLiteral("Main"));
  EXPECT_EQ(question.title, QStringLiteral("Galvora Server Connection"));
  EXPECT_EQ(question.instruction, QStringLiteral("Galvora Live was unable to connect to the server \"Main\"."));
  EXPECT_EQ(question.content, QStringLiteral("Would you like to select a different server?"));
  EXPECT_EQ(question.reason, QStringLiteral("The reason is:\n") + round.failure);

  // A host that is not this machine gets no socket try.
  EXPECT_EQ(ConnectionTries(Main(QString(), QStringLiteral("scoring-pc")), options_).size(), 1u);
}

TEST_F(ConnectToServerTest, WhatIsFoundDecidesTheQuestion) {
  auto old_meet = testing::FixtureMeet::OnPostgres();
  old_meet->Exec("update DBVersion set Version = " + std::to_string(0x05090500));
  auto new_meet = testing::FixtureMeet::OnPostgres();
  new_meet->Exec("update DBVersion set Version = " + std::to_string(0x05090700));
  // The test writes no version into this database, so connecting works and the version check is
  // what fails.
  const std::string no_version = testing::create_pg_database("noversion");

  ServerRegistration missing = Main(QStringLiteral("127.0.0.1"), QString());
  missing.database = QStringLiteral("galvora_not_there");
  const QString locate = QStringLiteral(
      "Would you like to try to locate a different server?  If not, please run Galvora to create a new database.");
  // One row for each outcome found after the server has answered. The texts are compared whole, so
  // double spaces and blank lines inside them count; `what` merely labels a failing row.
  const struct {
    const char* what;
    ServerRegistration server;
    RoundResult result;
    QString title;
    QString instruction;
    QString content;
  } cases[] = {
      {"no such database", missing, RoundResult::kAliasNotFound, QStringLiteral("Galvora Server Connection"),
       QStringLiteral("The \"Galvora\" database alias could not be found on the server \"Main\"."), locate},
      {"no version record", RegistrationOf("Main", no_version, QStringLiteral("127.0.0.1"), QString()),
       RoundResult::kNotConfigured, QStringLiteral("Galvora Server Connection"),
       QStringLiteral("The \"Galvora\" database alias on the server \"Main\" is not properly configured and cannot be "
                      "used."),
       locate},
      {"older", RegistrationOf("Main", old_meet->uri(), QStringLiteral("127.0.0.1"), QString()), RoundResult::kOlder,
       QStringLiteral("Database Version Mismatch"),
       QStringLiteral("The database version you are accessing on the server \"Main\" is older than the database "
                      "version that Galvora Live is expecting."),
       QStringLiteral("Database version accessed: 5.9.5.0\nDatabase version expected: 5.9.6.0\n\nIt is most likely "
                      "because your version of Galvora Live is newer than the version of Galvora that was used to "
                      "create the database.  You should run Galvora to update the database to the current "
                      "version.\n\nWould you like to select a different Galvora Database on a different server?")},
      {"newer", RegistrationOf("Main", new_meet->uri(), QStringLiteral("127.0.0.1"), QString()), RoundResult::kNewer,
       QStringLiteral("Database Version Mismatch"),
       QStringLiteral("The database version you are accessing on the server \"Main\" is newer than the database "
                      "version that Galvora Live is expecting."),
       QStringLiteral("Database version accessed: 5.9.7.0\nDatabase version expected: 5.9.6.0\n\nIt is most likely "
                      "because your version of Galvora Live is older than the version of Galvora that was used to "
                      "create the database.  You should consider updating Galvora Live to the most current "
                      "version.\n\nWould you like to select a different Galvora Database on a different server?")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Round round = Try(c.server);
    EXPECT_EQ(round.result, c.result) << round.failure.toStdString();
    // The older and newer databases were opened far enough to read their version, yet the round
    // must not hand them on: a caller gets a database only with kConnected.
    EXPECT_FALSE(round.db);
    const Question question = QuestionFor(round, QStringLiteral("Main"));
    EXPECT_EQ(question.title, c.title);
    EXPECT_EQ(question.instruction, c.instruction);
    EXPECT_EQ(question.content, c.content);
    // These questions explain themselves in the content; a separate reason belongs to the
    // unreachable server, where the failure text comes from outside.
    EXPECT_TRUE(question.reason.isEmpty());
  }
}

TEST_F(ConnectToServerTest, NamesMatchExactlyAndAScoringFileNeedsNoServer) {
  registry_.Write({Main(QStringLiteral("127.0.0.1"), QString())});
  // Calls TryServer directly, because Try would register the very name it looks up. "main" must
  // miss "Main".
  const Round round = TryServer(registry_, QStringLiteral("main"), options_);
  EXPECT_EQ(round.result, RoundResult::kNotRegistered);
  EXPECT_EQ(QuestionFor(round, QStringLiteral("main")).instruction,
            QStringLiteral("Galvora Live was unable to find the server \"main\" in the list of registered servers."));

  testing::FixtureMeet file_meet;  // SQLite
  // Name and file are all that is set: with no address and no database name, the file alone must
  // lead to the SQLite backend.
  ServerRegistration file;
  file.name = QStringLiteral("Laptop");
  // A registration holds a plain path while the fixture gives a URI, so the path is cut out of it
  // first.
  file.file = QString::fromStdString(std::string(data::SqlitePath(file_meet.uri())));
  const Round opened = Try(file);
  ASSERT_EQ(opened.result, RoundResult::kConnected) << opened.failure.toStdString();
  EXPECT_EQ(data::BackendOf(opened.uri), data::Backend::SQLite);
}

TEST_F(ConnectToServerTest, TheOperatorChoosesAnotherServerOrGivesUp) {
  int chosen = 0;
  // Plays the server dialog. Returning true tells the connector that a choice was made, and the
  // connector then tries the current server again, so both the registration and the current name
  // must be stored before the return.
  ServerConnector connector(registry_, questions_, [&](QWidget*) {
    ++chosen;
    registry_.Write({Main(QStringLiteral("127.0.0.1"), QString())});
    registry_.SetCurrentServerName(QStringLiteral("Main"));
    return true;
  }, options_);

  // Empty settings: the dialog at once; here it chooses "Main", which connects without a question.
  std::optional<ServerConnection> connection = connector.StartUp(nullptr);
  ASSERT_TRUE(connection);
  EXPECT_EQ(chosen, 1);
  EXPECT_TRUE(questions_.asked.empty());
  EXPECT_EQ(connection->name, QStringLiteral("Main"));

  // "Gone" is not registered: Yes opens the dialog, which leads to "Main".
  registry_.SetCurrentServerName(QStringLiteral("Gone"));
  // One Yes, for one question. Should the connector ask twice, the second answer would be No and
  // the connection would fail.
  questions_.answers = {true};
  connection = connector.ConnectToServer(nullptr);
  ASSERT_TRUE(connection);
  EXPECT_EQ(chosen, 2);
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].icon, QuestionIcon::kError);

  // No gives up.
  registry_.SetCurrentServerName(QStringLiteral("Gone"));
  // The single Yes was used up above, so this question is answered No; `chosen` staying at 2 shows
  // that the dialog was not opened.
  EXPECT_FALSE(connector.ConnectToServer(nullptr));
  EXPECT_EQ(chosen, 2);

  // Cancelling the dialog at the first start gives up without a question.
  ClearSettings();
  // Still holds the questions asked above, which would spoil the check for none below.
  questions_.asked.clear();
  ServerConnector cancelled(registry_, questions_, [](QWidget*) { return false; }, options_);
  EXPECT_FALSE(cancelled.StartUp(nullptr));
  EXPECT_TRUE(questions_.asked.empty());
}

// A loopback server that takes every connection and never says a word; counts the connections.
class SilentServer {
 public:
  // Binds to port 0, so the system picks a free port, and reads the choice back with getsockname.
  // The thread starts last, when the socket is listening and the port is known.
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t size = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
      while (!stop_.load()) {
        pollfd wait{fd_, POLLIN, 0};
        // Waits 50 ms at most, so the loop soon sees stop_. A plain blocking accept would keep the
        // destructor's join waiting for a client that may not come.
        if (::poll(&wait, 1, 50) != 1) continue;
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) continue;
        // Kept open until the destructor: closing it here would end the try with an error, when
        // the test needs one that hangs.
        clients_.push_back(client);
        ++connections_;
      }
    });
  }
  // The order matters: stop, join, then close. After the join the client list has a single user
  // and needs no lock, and the listening socket is not closed while the thread still polls it.
  ~SilentServer() {
    stop_.store(true);
    thread_.join();
    for (const int client : clients_) ::close(client);
    ::close(fd_);
  }
  int port() const { return port_; }
  int connections() const { return connections_.load(); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::vector<int> clients_;  // the accepting thread's
  std::thread thread_;
};

// An address that takes the connection and never answers: the window keeps answering while it
// is tried, the dialog shows what is tried, Cancel returns at once, and the address is tried once.
TEST_F(ConnectToServerTest, ASilentServerIsTriedOnceOffTheWindowsThreadAndCancelReturnsAtOnce) {
  SilentServer silent;
  ServerRegistration server;
  server.name = QStringLiteral("Silent");
  server.ip = QStringLiteral("127.0.0.1");
  server.port = QString::number(silent.port());
  registry_.Write({server});
  registry_.SetCurrentServerName(QStringLiteral("Silent"));
  ServerConnector connector(registry_, questions_, [](QWidget*) { return false; }, options_);

  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
  ticker.start(20);
  QString shown;
  std::chrono::steady_clock::time_point cancelled;
  QTimer cancel;
  cancel.setSingleShot(true);
  // Runs inside the event loop that ConnectToServer keeps going, while the call below has not yet
  // returned. The label is read here because the dialog is gone afterwards, and the time is taken
  // before the click so that it covers the whole cancellation.
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr) << "nothing on screen while the address is tried";
    EXPECT_EQ(dialog->objectName(), QStringLiteral("frmConnecting"));
    shown = dialog->findChild<QLabel*>(QStringLiteral("lblTrying"))->text();
    cancelled = std::chrono::steady_clock::now();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
  });
  // Must start before the blocking call. One second leaves time for the connection to be made and
  // for the ticker to show that events still flow.
  cancel.start(1000);
  const std::optional<ServerConnection> connection = connector.ConnectToServer(nullptr);
  const auto returned = std::chrono::steady_clock::now();
  ticker.stop();

  EXPECT_FALSE(connection);
  // At 20 ms a tick, one second allows about 50; asking for 20 leaves room for a slow machine.
  EXPECT_GE(ticks, 20) << "the event loop stood still while the address was tried";
  EXPECT_EQ(shown, QStringLiteral("Trying 127.0.0.1, port %1.").arg(silent.port()));
  EXPECT_LT(returned - cancelled, std::chrono::seconds(1)) << "Cancel waited for the try";
  ASSERT_EQ(questions_.asked.size(), 1u);  // answered No: given up
  EXPECT_EQ(questions_.asked[0].instruction, QStringLiteral("Galvora Live was unable to connect to the server \"Silent\"."));
  EXPECT_TRUE(questions_.asked[0].reason.contains(QStringLiteral("cancelled"))) << questions_.asked[0].reason.toStdString();
  // Cancel returns before the abandoned try is over. Waiting for its end makes the count below
  // final, so a late second connection would show up in it.
  EXPECT_TRUE(WaitForCancelledRounds(std::chrono::seconds(30)));
  EXPECT_EQ(silent.connections(), 1) << "the silent address was tried again";
}

}  // namespace
}  // namespace galvora::console
