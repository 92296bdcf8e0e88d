// Connecting to the registered server: addresses tried in turn, the database and its version
// checked, the operator's questions, and the start with empty settings. The servers are the test
// run's PostgreSQL cluster on loopback and SQLite files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "console/connect_to_server.h"
#include "console/console_fixture.h"
#include "console/server_fixture.h"
#include "support/test_db.h"

namespace galvora::console {
namespace {

class ConnectToServerTest : public ::testing::Test {
 protected:
  ConnectToServerTest() {
    setenv("PGUSER", "postgres", 1);  // credentials come from libpq's own means
    ClearSettings();
    meet_ = testing::FixtureMeet::OnPostgres();
    AddTwoMeets(*meet_);
    const auto settings = ConnSettings(meet_->uri());
    socket_folder_ = settings.at("host");
    options_.socket_folder = socket_folder_;
    options_.this_host = "galvora-test-host";
  }

  Round Try(const ServerRegistration& server) {
    registry_.Write({server});
    return TryServer(registry_, server.name, options_);
  }
  ServerRegistration Main(const QString& ip, const QString& host) {
    return RegistrationOf("Main", meet_->uri(), ip, host);
  }

  std::unique_ptr<testing::FixtureMeet> meet_;
  std::string socket_folder_;
  ConnectorOptions options_;
  ServerRegistry registry_;
  RecordingQuestions questions_;
};

TEST_F(ConnectToServerTest, AddressesAreTriedInTurnAndTheLastFailureIsTheReason) {
  // 127.0.0.2 refuses: the cluster listens on 127.0.0.1 only.
  Round round = Try(Main(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.1")));
  ASSERT_EQ(round.result, RoundResult::kConnected) << round.failure.toStdString();
  EXPECT_NE(round.uri.find("host='127.0.0.1'"), std::string::npos) << round.uri;
  EXPECT_EQ(round.db->Query("select count(*) from Meets")->Next(), true);

  // A loopback host is this machine: after TCP, its socket folder.
  round = Try(Main(QString(), QStringLiteral("127.0.0.2")));
  ASSERT_EQ(round.result, RoundResult::kConnected) << round.failure.toStdString();
  EXPECT_NE(round.uri.find(socket_folder_), std::string::npos) << round.uri;

  // Nothing answers: the socket folder's failure is the reason shown.
  const std::filesystem::path empty = std::filesystem::temp_directory_path() / "galvora-no-socket";
  std::filesystem::create_directories(empty);
  options_.socket_folder = empty.string();
  round = Try(Main(QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2")));
  ASSERT_EQ(round.result, RoundResult::kUnreachable);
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
  const std::string no_version = testing::create_pg_database("noversion");

  ServerRegistration missing = Main(QStringLiteral("127.0.0.1"), QString());
  missing.database = QStringLiteral("galvora_not_there");
  const QString locate = QStringLiteral(
      "Would you like to try to locate a different server?  If not, please run Galvora to create a new database.");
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
    EXPECT_FALSE(round.db);
    const Question question = QuestionFor(round, QStringLiteral("Main"));
    EXPECT_EQ(question.title, c.title);
    EXPECT_EQ(question.instruction, c.instruction);
    EXPECT_EQ(question.content, c.content);
    EXPECT_TRUE(question.reason.isEmpty());
  }
}

TEST_F(ConnectToServerTest, NamesMatchExactlyAndAScoringFileNeedsNoServer) {
  registry_.Write({Main(QStringLiteral("127.0.0.1"), QString())});
  const Round round = TryServer(registry_, QStringLiteral("main"), options_);
  EXPECT_EQ(round.result, RoundResult::kNotRegistered);
  EXPECT_EQ(QuestionFor(round, QStringLiteral("main")).instruction,
            QStringLiteral("Galvora Live was unable to find the server \"main\" in the list of registered servers."));

  testing::FixtureMeet file_meet;  // SQLite
  ServerRegistration file;
  file.name = QStringLiteral("Laptop");
  file.file = QString::fromStdString(std::string(data::SqlitePath(file_meet.uri())));
  const Round opened = Try(file);
  ASSERT_EQ(opened.result, RoundResult::kConnected) << opened.failure.toStdString();
  EXPECT_EQ(data::BackendOf(opened.uri), data::Backend::SQLite);
}

TEST_F(ConnectToServerTest, TheOperatorChoosesAnotherServerOrGivesUp) {
  int chosen = 0;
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
  questions_.answers = {true};
  connection = connector.ConnectToServer(nullptr);
  ASSERT_TRUE(connection);
  EXPECT_EQ(chosen, 2);
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].icon, QuestionIcon::kError);

  // No gives up.
  registry_.SetCurrentServerName(QStringLiteral("Gone"));
  EXPECT_FALSE(connector.ConnectToServer(nullptr));
  EXPECT_EQ(chosen, 2);

  // Cancelling the dialog at the first start gives up without a question.
  ClearSettings();
  questions_.asked.clear();
  ServerConnector cancelled(registry_, questions_, [](QWidget*) { return false; }, options_);
  EXPECT_FALSE(cancelled.StartUp(nullptr));
  EXPECT_TRUE(questions_.asked.empty());
}

}  // namespace
}  // namespace galvora::console
