// The server registry and the Manage Servers and Locate Server dialogs.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "console/console_fixture.h"
#include "console/locate_server_dialog.h"
#include "console/manage_servers_dialog.h"
#include "console/server_discovery.h"
#include "console/server_fixture.h"
#include "console/server_registry.h"

namespace galvora::console {
namespace {

ServerRegistration Server(const char* name, const char* ip, const char* host) {
  ServerRegistration server;
  server.name = QString::fromUtf8(name);
  server.ip = QString::fromUtf8(ip);
  server.host = QString::fromUtf8(host);
  return server;
}

TEST(IsValidIPAddressTest, FourGroupsOfAtMost255) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"192.168.001.010", true}, {"10.0.0.1", true},     {"255.255.255.255", true}, {"192.168.1", false},
      {"192.168.1.256", false},  {".1.2.3", false},      {"1..2.3.4", false},       {"1.2.3.4.", false},
      {"1.2.3.4.5", false},      {"1.2.3.0004", false},  {"1.2.3.a", false},        {"", false},
      {"0255.1.1.1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidIPAddress(QString::fromLatin1(c.text)), c.valid) << c.text;
}

class ServerDialogsTest : public ::testing::Test {
 protected:
  ServerDialogsTest() { ClearSettings(); }

  void Register(std::vector<ServerRegistration> servers) { registry_.Write(std::move(servers)); }
  QStringList StoredNames() {
    QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
    QStringList names;
    const int count = settings.value(QStringLiteral("Servers/NumServers")).toInt();
    for (int n = 1; n <= count; ++n) names << settings.value(QStringLiteral("Servers/Server%1/Name").arg(n)).toString();
    return names;
  }
  std::unique_ptr<TfrmRegisteredServers> OpenDialog(ManageServersOptions options = {}) {
    auto dialog = std::make_unique<TfrmRegisteredServers>(registry_, prompter_, questions_, std::move(options));
    dialog->show();
    QApplication::setActiveWindow(dialog.get());  // the record keys work in the active window
    return dialog;
  }
  template <typename W>
  static W* Find(QWidget* dialog, const char* name) {
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static void Type(QWidget* dialog, const char* edit, const QString& text) {
    QLineEdit* line = Find<QLineEdit>(dialog, edit);
    line->clear();
    QTest::keyClicks(line, text);
  }

  ServerRegistry registry_;
  RecordingPrompter prompter_;
  RecordingQuestions questions_;
};

TEST_F(ServerDialogsTest, TheListIsStoredTrimmedAndNumberedByName) {
  ServerRegistration pc = Server(" Scoring PC ", "10.0.0.5", "");
  pc.port = QStringLiteral("5433");
  Register({Server("gym b", "", "gymb"), pc, Server("Gym A", "", "gyma")});
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Gym A"), QStringLiteral("gym b"), QStringLiteral("Scoring PC")}));
  ASSERT_TRUE(registry_.Find(QStringLiteral("Scoring PC")));
  EXPECT_EQ(registry_.Find(QStringLiteral("Scoring PC"))->port, QStringLiteral("5433"));  // our own value travels
  EXPECT_FALSE(registry_.Find(QStringLiteral("scoring pc")));                                  // matched exactly
  EXPECT_TRUE(registry_.ServerNameExists(QStringLiteral(" SCORING PC ")));
}

// Each case edits the registrations "Gym A" (current) and "Gym B" and saves.
TEST_F(ServerDialogsTest, SavingValidatesAndRefusesDuplicates) {
  struct Case {
    const char* what;
    bool insert;
    const char* name;
    const char* ip;
    const char* host;
    const char* file;
    const char* title;  // the message shown; nullptr: saved
    const char* text;
  };
  const Case cases[] = {
      {"empty record", true, "", "", "", "", "Validation Error",
       "You must enter a name for this server.\nYou must enter an IP Address or Hostname for this server."},
      {"no address", true, "Gym C", "", "", "", "Validation Error",
       "You must enter an IP Address or Hostname for this server."},
      {"a scoring file needs no address", true, "Gym C", "", "", "/srv/meet.sqlite", nullptr, nullptr},
      {"duplicate in other case and blanks", true, " GYM A ", "", "gym", "", "Duplicate Warning",
       "A server with that name has already been entered.  Please choose a different name."},
      {"renaming in another case", false, "gym a", "", "gyma", "", nullptr, nullptr},
      {"renaming onto another", false, "Gym B", "", "gyma", "", "Duplicate Warning",
       "A server with that name has already been entered.  Please choose a different name."},
      {"partial address", true, "Gym C", "10.1.", "", "", "Validation Error", "Invalid IP Address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSettings();
    Register({Server("Gym A", "", "gyma"), Server("Gym B", "", "gymb")});
    registry_.SetCurrentServerName(QStringLiteral("Gym A"));
    prompter_.prompts.clear();
    auto dialog = OpenDialog();
    ASSERT_EQ(dialog->current(), 0);
    if (c.insert) QTest::keyClick(dialog.get(), Qt::Key_Insert);
    Type(dialog.get(), "EditName", QString::fromUtf8(c.name));
    Type(dialog.get(), "EditIP", QString::fromUtf8(c.ip));
    Type(dialog.get(), "EditHost", QString::fromUtf8(c.host));
    Type(dialog.get(), "EditFile", QString::fromUtf8(c.file));
    ASSERT_TRUE(dialog->editing());
    QTest::keyClick(dialog.get(), Qt::Key_Return, Qt::ControlModifier);
    if (c.title) {
      ASSERT_FALSE(prompter_.prompts.empty());
      EXPECT_EQ(prompter_.prompts.back().title, QString::fromLatin1(c.title));
      EXPECT_EQ(prompter_.prompts.back().text, QString::fromLatin1(c.text));
      EXPECT_TRUE(dialog->editing());
    } else {
      EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.prompts.front().text.toStdString();
      EXPECT_FALSE(dialog->editing());
      EXPECT_TRUE(registry_.Find(QString::fromUtf8(c.name).trimmed()));
    }
  }
}

TEST_F(ServerDialogsTest, DeletingAsksWithNoAsDefaultAndRenumbers) {
  Register({Server("Alpha", "", "a"),
            Server("Bravo", "", "b"),
            Server("Charlie", "", "c")});
  auto dialog = OpenDialog();
  dialog->SelectRow(0);
  QTest::keyClick(dialog.get(), Qt::Key_Delete, Qt::ControlModifier);  // answered No
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].title, QStringLiteral("Delete Warning"));
  EXPECT_EQ(questions_.asked[0].content, QStringLiteral("Are you sure you want to delete this server?"));
  EXPECT_TRUE(questions_.asked[0].default_no);
  EXPECT_EQ(StoredNames().size(), 3);
  questions_.answers = {true};
  QTest::keyClick(dialog.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Bravo"), QStringLiteral("Charlie")}));
}

TEST_F(ServerDialogsTest, ConnectingToAnotherServerAsksFirst) {
  Register({Server("Main", "", "main-pc"), Server("Spare", "", "spare")});
  registry_.SetCurrentServerName(QStringLiteral("Main"));
  auto dialog = OpenDialog();
  EXPECT_EQ(dialog->current(), 0);  // the server in use
  Find<QPushButton>(dialog.get(), "btnOK")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);  // the one in use: no question
  EXPECT_TRUE(questions_.asked.empty());

  dialog = OpenDialog();
  dialog->SelectRow(1);
  Find<QPushButton>(dialog.get(), "btnOK")->click();  // answered No: stays open
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].title, QStringLiteral("Change Database Warning"));
  EXPECT_EQ(questions_.asked[0].content,
            QStringLiteral("You are currently set to use the Galvora Database located on server \"Main\" and you have "
                           "chosen to change to the Galvora Database located on server \"Spare\".\n\nAre you sure you "
                           "want to change servers?"));
  EXPECT_TRUE(dialog->isVisible());
  questions_.answers = {true};
  Find<QPushButton>(dialog.get(), "btnOK")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->chosen_name(), QStringLiteral("Spare"));
}

TEST_F(ServerDialogsTest, ALocatedAddressStartsANewRecord) {
  for (const QString& address : {QStringLiteral("192.168.1.20"), QStringLiteral("GYMPC")}) {
    ManageServersOptions options;
    options.locate = [address](QWidget*) { return std::optional<QString>(address); };
    auto dialog = OpenDialog(options);
    Find<QPushButton>(dialog.get(), "btnScan")->click();
    EXPECT_TRUE(dialog->editing());
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditName")->text(), address);
    const bool ip = IsValidIPAddress(address);
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditIP")->text(), ip ? address : QString());
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditHost")->text(), ip ? QString() : address);
    EXPECT_EQ(Find<QComboBox>(dialog.get(), "dbcboLocation")->currentText(), QStringLiteral("LAN / WAN"));
    ASSERT_TRUE(dialog->SaveRecord());
  }
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("192.168.1.20"), QStringLiteral("GYMPC")}));
}

TEST_F(ServerDialogsTest, TheDemoMeetIsOfferedOnlyWhileTheListIsEmpty) {
  ManageServersOptions options;
  options.make_demo = [] {
    ServerRegistration demo;
    demo.name = QStringLiteral("Demo Meet");
    demo.file = QStringLiteral("/tmp/demo.sqlite");
    return demo;
  };
  auto dialog = OpenDialog(options);
  QPushButton* demo = Find<QPushButton>(dialog.get(), "btnDemo");
  ASSERT_TRUE(demo->isVisible());
  demo->click();
  EXPECT_FALSE(demo->isVisible());
  ASSERT_TRUE(registry_.Find(QStringLiteral("Demo Meet")));
  EXPECT_EQ(registry_.Find(QStringLiteral("Demo Meet"))->file, QStringLiteral("/tmp/demo.sqlite"));
}

TEST(ReasonDialogTest, TheReasonIsBehindItsToggle) {
  Question question{QuestionIcon::kError, QStringLiteral("Galvora Server Connection"), QStringLiteral("Unable."),
                    QStringLiteral("Would you like to select a different server?"),
                    QStringLiteral("The reason is:\nConnection refused"), false};
  ReasonDialog dialog(question);
  dialog.show();
  auto* toggle = dialog.findChild<QPushButton*>(QStringLiteral("btnReason"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->text(), QStringLiteral("Show reason"));
  EXPECT_FALSE(dialog.reason_shown());
  toggle->click();
  EXPECT_EQ(toggle->text(), QStringLiteral("Hide reason"));
  EXPECT_TRUE(dialog.reason_shown());
  dialog.findChild<QPushButton*>(QStringLiteral("btnNo"))->click();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  question.reason.clear();  // no reason: no toggle
  ReasonDialog plain(question);
  EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("btnReason")), nullptr);
}

// A listening socket on a free loopback port stands for a server.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t size = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(LocateServerTest, ListsWhatAnswersOnLoopbackWithinTheLimit) {
  Listener server;
  TcpDiscoveryOptions options;
  options.port = server.port();
  options.socket_folder.clear();
  // 127.0.0.1 answers; the others of 127.0.0.0/8 refuse.
  options.network_addresses = [] {
    std::vector<std::string> addresses;
    for (int n = 1; n <= 40; ++n) addresses.push_back("127.0.0." + std::to_string(n));
    return addresses;
  };
  TcpDiscovery discovery(options);
  TfrmFindNXServer dialog(discovery);
  dialog.Scan();
  EXPECT_EQ(dialog.SelectedServerAddress(), QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(dialog.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(discovery.SearchNetwork(std::chrono::milliseconds(2000)), QStringList{QStringLiteral("PostgreSQL@127.0.0.1")});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

  options.port = FreePort();  // nothing listens
  TcpDiscovery none(options);
  TfrmFindNXServer empty(none);
  empty.Scan();
  EXPECT_EQ(empty.SelectedServerAddress(), QString());
  EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
}

}  // namespace
}  // namespace galvora::console
