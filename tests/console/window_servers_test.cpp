// The window and its server: switching servers from the File menu, a short outage that heals
// without a word, and a lost connection that lasts, which restarts the program with the queue
// kept, the new copy waiting for the server to come back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QProcessEnvironment>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "console/connect_to_server.h"
#include "console/console_fixture.h"
#include "console/gl_main.h"
#include "console/restore_state.h"
#include "console/server_fixture.h"
#include "console/wait_for_server.h"
#include "support/own_cluster.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

const std::vector<std::string> kQueue = {"[Floor Finals][Events]", "[Team Scores][Team]"};

class WindowServersTest : public ::testing::Test {
 protected:
  WindowServersTest() {
    setenv("PGUSER", "postgres", 1);
    ClearSettings();
    state_folder_ = std::filesystem::temp_directory_path() / ("galvora-state-" + std::to_string(::getpid()));
    std::filesystem::remove_all(state_folder_);
  }
  ~WindowServersTest() override { std::filesystem::remove_all(state_folder_); }

  TfrmGLMain& Open(ServerConnection connection, ServerConnector* connector, WindowOptions options = {},
                   bool db_given = false) {
    options.db_uri = connection.uri;
    options.db_given = db_given;
    options.server_name = connection.name;
    options.templates = testing::ShippedTemplates();
    options.bind = "127.0.0.1";
    options.queue = kQueue;
    options.servers = connector;
    options.state_folder = state_folder_;
    options.public_url = "https://results.example.org/";
    options.start_process = [this](const QString& program, const QStringList& arguments,
                                   const QProcessEnvironment& environment) {
      started_.push_back(program);
      started_ += arguments;
      started_environment_ = environment;
      return true;
    };
    options.end_program = [this] { ++ended_; };
    window_ = std::make_unique<TfrmGLMain>(std::move(options), std::move(connection.db), prompter_);
    window_->show();
    return *window_;
  }
  QComboBox* Meet1() { return window_->findChild<QComboBox*>(QStringLiteral("dblcboMeet1")); }
  QString DatabaseState() { return window_->findChild<QLabel*>(QStringLiteral("lblDatabase"))->text(); }
  // A serving window on a meet of `cluster`, whose database watch looks every 200 ms and gives
  // up after `bound`.
  TfrmGLMain& OpenServing(testing::OwnCluster& cluster, std::unique_ptr<testing::FixtureMeet>& meet,
                          std::chrono::milliseconds bound) {
    meet = testing::FixtureMeet::OnPostgres();
    AddTwoMeets(*meet);
    registry_.Write({RegistrationOf("Main", meet->uri(), QStringLiteral("127.0.0.1"), QString())});
    registry_.SetCurrentServerName(QStringLiteral("Main"));
    Round round = TryServer(registry_, QStringLiteral("Main"), {});
    EXPECT_EQ(round.result, RoundResult::kConnected) << round.failure.toStdString();
    WindowOptions options;
    options.watch_interval = std::chrono::milliseconds(200);
    options.lost_bound = bound;
    TfrmGLMain& window = Open({QStringLiteral("Main"), round.uri, std::move(round.db)}, nullptr, std::move(options));
    port_ = FreePort();
    window.findChild<QLineEdit*>(QStringLiteral("EditPort"))->setText(QString::number(port_));
    window.btnStartClick();
    EXPECT_TRUE(window.IsListening());
    (void)cluster;
    return window;
  }
  int port_ = 0;

  std::filesystem::path state_folder_;
  ServerRegistry registry_;
  RecordingPrompter prompter_;
  RecordingQuestions questions_;
  std::unique_ptr<TfrmGLMain> window_;
  QStringList started_;
  QProcessEnvironment started_environment_;
  int ended_ = 0;
};

TEST_F(WindowServersTest, SwitchingServersReloadsTheWindowAndKeepsTheQueue) {
  testing::FixtureMeet laptop_meet;  // SQLite: one meet
  laptop_meet.AddMeet(1, "Laptop Invitational");
  laptop_meet.SetHost("1", 1);
  auto server_meet = testing::FixtureMeet::OnPostgres();
  AddTwoMeets(*server_meet);
  ServerRegistration laptop;
  laptop.name = QStringLiteral("Laptop");
  laptop.file = QString::fromStdString(std::string(data::SqlitePath(laptop_meet.uri())));
  registry_.Write({laptop, RegistrationOf("Main", server_meet->uri(), QStringLiteral("127.0.0.1"), QString())});
  registry_.SetCurrentServerName(QStringLiteral("Laptop"));
  QString choose = QStringLiteral("Main");
  ServerConnector connector(registry_, questions_, [&](QWidget*) {
    registry_.SetCurrentServerName(choose);
    return true;
  });
  Round round = TryServer(registry_, QStringLiteral("Laptop"), {});
  ASSERT_EQ(round.result, RoundResult::kConnected);
  Open({QStringLiteral("Laptop"), round.uri, std::move(round.db)}, &connector);
  EXPECT_EQ(Meet1()->count(), 1);

  QAction* manage = window_->findChild<QAction*>(QStringLiteral("mnuManageServers"));
  ASSERT_NE(manage, nullptr);
  manage->trigger();
  EXPECT_EQ(ended_, 0);
  EXPECT_EQ(Meet1()->count(), 2);
  EXPECT_EQ(Meet1()->currentText(), QStringLiteral("Valley Classic"));
  EXPECT_TRUE(window_->windowTitle().endsWith(QStringLiteral(", Server: Main")));
  EXPECT_EQ(window_->service().console().Snapshot(-2, true).queue, kQueue);

  // A server that cannot be used, and No: the program ends.
  choose = QStringLiteral("Nowhere");
  manage->trigger();
  EXPECT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(ended_, 1);
}

// A database server that is away for a few seconds: no dialog, no restart, the web port stays
// open; the status box shows the loss and the recovery, and the window reads the meet again.
TEST_F(WindowServersTest, AShortOutageHealsWithoutADialog) {
  testing::OwnCluster cluster("outage");
  testing::UseClusterForFixtures use(cluster);
  std::unique_ptr<testing::FixtureMeet> meet;
  TfrmGLMain& window = OpenServing(cluster, meet, std::chrono::seconds(30));
  ASSERT_TRUE(window.IsListening());
  EXPECT_EQ(DatabaseState(), QStringLiteral("Database: connected"));
  EXPECT_EQ(testing::HttpGet(port_, "/").status, 200);

  cluster.Stop();
  Meet1()->setCurrentIndex(0);  // the window reads meet 1 from the lost server
  EXPECT_TRUE(prompter_.prompts.empty());
  EXPECT_EQ(window.statusBar()->currentMessage(), QStringLiteral("The database is unavailable; retrying"));
  QTRY_VERIFY_WITH_TIMEOUT(DatabaseState().startsWith(QStringLiteral("Database: lost since ")), 5000);
  EXPECT_TRUE(DatabaseState().endsWith(QStringLiteral(", retrying"))) << DatabaseState().toStdString();
  EXPECT_TRUE(window.IsListening()) << "the web port stays open";
  QTest::qWait(5000);
  EXPECT_TRUE(window.IsListening());
  cluster.Start();

  QTRY_COMPARE_WITH_TIMEOUT(DatabaseState(), QStringLiteral("Database: connected"), 15000);
  EXPECT_TRUE(window.statusBar()->currentMessage().isEmpty());
  EXPECT_TRUE(prompter_.prompts.empty());
  EXPECT_EQ(ended_, 0);
  EXPECT_TRUE(started_.isEmpty());
  Meet1()->setCurrentIndex(1);  // the renewed session reads
  EXPECT_TRUE(prompter_.prompts.empty());
  EXPECT_EQ(DatabaseState(), QStringLiteral("Database: connected"));
  int status = 0;  // the pages come back (the service's own connections recover by themselves)
  for (int tries = 0; tries < 100 && status != 200; ++tries) {
    status = testing::HttpGet(port_, "/").status;
    if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(status, 200);
  window_.reset();  // its sessions end before the cluster does
}

// The server answers with another database (here another version record): the message and the
// restart, at once.
TEST_F(WindowServersTest, AnotherDatabaseBehindTheServerRestarts) {
  testing::OwnCluster cluster("another");
  testing::UseClusterForFixtures use(cluster);
  std::unique_ptr<testing::FixtureMeet> meet;
  TfrmGLMain& window = OpenServing(cluster, meet, std::chrono::seconds(30));
  ASSERT_TRUE(window.IsListening());
  QTest::qWait(500);  // the watch has seen the database once
  EXPECT_EQ(ended_, 0);
  meet->Exec("update DBVersion set Version = Version + 1");
  QTRY_COMPARE_WITH_TIMEOUT(ended_, 1, 10000);
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(prompter_.prompts[0].title, QStringLiteral("Galvora Server Connection"));
  EXPECT_EQ(started_.size(), 3);
  EXPECT_FALSE(window.IsListening());
  window_.reset();
}

TEST_F(WindowServersTest, ALostConnectionRestartsAndTheNewCopyServesTheQueueAgain) {
  testing::OwnCluster cluster("lost");
  testing::UseClusterForFixtures use(cluster);
  std::unique_ptr<testing::FixtureMeet> meet;
  TfrmGLMain& window = OpenServing(cluster, meet, std::chrono::milliseconds(1500));
  ASSERT_TRUE(window.IsListening());
  const int port = port_;
  window.findChild<QSpinBox*>(QStringLiteral("spinTime"))->setValue(17);

  cluster.Stop();
  Meet1()->setCurrentIndex(0);  // the window reads meet 1 from the lost server: a notice first
  EXPECT_TRUE(prompter_.prompts.empty());
  EXPECT_TRUE(window.IsListening());
  // Past the bound: the message and the restart.
  QTRY_COMPARE_WITH_TIMEOUT(ended_, 1, 15000);
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(prompter_.prompts[0].title, QStringLiteral("Galvora Server Connection"));
  EXPECT_EQ(prompter_.prompts[0].text,
            QStringLiteral("Galvora Live is no longer able to communicate with the server \"Main\".\nThe connection to "
                           "the server has been lost.\n\nGalvora Live will now be restarted."));
  EXPECT_FALSE(window.IsListening());
  EXPECT_EQ(ended_, 1);
  ASSERT_EQ(started_.size(), 3);
  EXPECT_EQ(started_[1], QStringLiteral("--restore"));
  const RestoreState saved = ReadRestoreState(started_[2].toStdString());
  EXPECT_EQ(saved.queue, kQueue);
  EXPECT_EQ(saved.meet1, 1);
  EXPECT_EQ(saved.refresh, 17);
  EXPECT_EQ(saved.port, port);
  EXPECT_TRUE(saved.listening);
  EXPECT_TRUE(saved.db.empty());  // the registered server
  EXPECT_EQ(saved.public_url, "https://results.example.org/");
  Meet1()->setCurrentIndex(1);    // another handler meets the lost server: no second copy
  QTest::qWait(1000);              // and the watch goes on looking
  EXPECT_EQ(started_.size(), 3);
  EXPECT_EQ(ended_, 1);
  EXPECT_EQ(prompter_.prompts.size(), 1u);
  window_.reset();

  // The new copy waits quietly until the server is back.
  std::thread restart([&cluster] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    cluster.Start();
  });
  const ConnectorOptions options;
  std::optional<ServerConnection> connection = WaitForServer(
      nullptr, QStringLiteral("Main"),
      [this, options]() -> std::optional<ServerConnection> {
        Round again = TryServer(registry_, QStringLiteral("Main"), options);
        if (again.result != RoundResult::kConnected) return std::nullopt;
        return ServerConnection{QStringLiteral("Main"), again.uri, std::move(again.db)};
      },
      std::chrono::milliseconds(200));
  restart.join();
  ASSERT_TRUE(connection);

  WindowOptions restored;
  restored.db_uri = connection->uri;
  restored.server_name = connection->name;
  restored.templates = testing::ShippedTemplates();
  restored.bind = "127.0.0.1";
  restored.queue = saved.queue;
  restored.meet1 = saved.meet1;
  restored.refresh = saved.refresh;
  restored.port = saved.port;
  restored.start = saved.listening;
  window_ = std::make_unique<TfrmGLMain>(std::move(restored), std::move(connection->db), prompter_);
  window_->show();
  QTRY_VERIFY_WITH_TIMEOUT(window_->IsListening(), 5000);
  EXPECT_EQ(window_->ListeningPort(), port);
  EXPECT_EQ(Meet1()->currentText(), QStringLiteral("Spring Open"));
  const testing::HttpResult home = testing::HttpGet(port, "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("Floor Finals"), std::string::npos);
  EXPECT_NE(home.body.find("Team Scores"), std::string::npos);
  EXPECT_NE(home.body.find("17"), std::string::npos);
}

mode_t Mode(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The restart state holds no password, in any form a --db URI may carry one, and only its
// owner may read it.
TEST_F(WindowServersTest, TheRestartStateKeepsNoPasswordAndIsTheOwnersAlone) {
  const struct {
    const char* db;
    bool has_password;
  } cases[] = {
      {"postgresql://scorer:s3cret@10.0.0.5:5433/galvora", true},
      {"host=10.0.0.5 password='s3cret' dbname=galvora", true},
      {"host=10.0.0.5 dbname=galvora", false},
      {"sqlite:/srv/meet.sqlite", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.db);
    RestoreState state;
    state.db = c.db;
    const std::filesystem::path file = SaveRestoreState(state, state_folder_);
    EXPECT_EQ(Mode(file), 0600u);
    EXPECT_EQ(Mode(state_folder_), 0700u);
    EXPECT_EQ(Contents(file).find("s3cret"), std::string::npos);
    const std::string kept = ReadRestoreState(file).db;
    EXPECT_EQ(data::DisplayName(kept), data::DisplayName(c.db));  // the same database, less the password
    if (!c.has_password) {
      EXPECT_EQ(kept, c.db);
    }
  }
}

// A lost connection with a --db URI that carries a password: the new copy gets the password in
// its environment, never on disk or on its command line.
TEST_F(WindowServersTest, TheRestartedCopyGetsThePasswordInItsEnvironment) {
  auto meet = testing::FixtureMeet::OnPostgres();  // trusts local clients: any password will do
  AddTwoMeets(*meet);
  const std::string uri = meet->uri() + " password=s3cret";
  ServerConnection connection{QString::fromStdString(data::DisplayName(uri)), uri, data::OpenDatabase(uri)};
  TfrmGLMain& window = Open(std::move(connection), nullptr, {}, true);
  window.findChild<QSpinBox*>(QStringLiteral("spinTime"))->setValue(9);
  window.HandleApplicationError(data::DbError("server closed the connection unexpectedly", {}, true));
  ASSERT_EQ(started_.size(), 3);
  EXPECT_FALSE(started_.join(u' ').contains(QStringLiteral("s3cret")));
  EXPECT_EQ(started_environment_.value(QStringLiteral("PGPASSWORD")), QStringLiteral("s3cret"));
  const std::filesystem::path file = started_[2].toStdString();
  EXPECT_EQ(Mode(file), 0600u);
  EXPECT_EQ(Contents(file).find("s3cret"), std::string::npos);
  const RestoreState saved = ReadRestoreState(file);
  EXPECT_EQ(data::DisplayName(saved.db), data::DisplayName(uri));  // the same database, less the password
  EXPECT_EQ(saved.refresh, 9);
  // The new copy reaches it with the password from its environment.
  setenv("PGPASSWORD", "s3cret", 1);
  EXPECT_NO_THROW(data::OpenDatabase(saved.db));
  unsetenv("PGPASSWORD");
}

}  // namespace
}  // namespace galvora::console
