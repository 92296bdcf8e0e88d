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
#include <QTimer>
#include <QToolButton>

#include <functional>

#include "console/console_fixture.h"
#include "console/locate_server_dialog.h"
#include "console/manage_servers_dialog.h"
#include "console/server_discovery.h"
#include "console/server_fixture.h"
#include "console/server_registry.h"

namespace galvora::console {
namespace {

// Exercises the stored server list and the dialogs that edit it, ask about it or fill it from a
// network search. A typical test seeds the settings through the fixture's registry, opens a dialog
// on it, drives the widgets with keys and clicks, and then compares the settings, the recorded
// prompts and the dialog's state. Settings outlive a test, so the fixture clears them first, and
// table tests clear them again for each row. Where real modal boxes are used, the key that closes
// them has to be scheduled before they open.
ServerRegistration Server(const char* name, const char* ip, const char* host) {
  ServerRegistration server;
  server.name = QString::fromUtf8(name);
  server.ip = QString::fromUtf8(ip);
  server.host = QString::fromUtf8(host);
  return server;
}

// A group has one to three digits, so 001 passes, while 0004 and 0255 fail although their values
// would fit. Empty groups, a trailing dot and any number of groups other than four fail too.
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

// The registry and the two recorders are fixture members, so they outlive the dialogs, which the
// tests hold as locals.
class ServerDialogsTest : public ::testing::Test {
 protected:
  ServerDialogsTest() { ClearSettings(); }

  void Register(std::vector<ServerRegistration> servers) { registry_.Write(std::move(servers)); }
  // Reads the settings directly instead of asking the registry, so a test sees what was really
  // written. Entries are numbered from 1 up to the stored count; with no count the list is empty.
  QStringList StoredNames() {
    QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
    QStringList names;
    const int count = settings.value(QStringLiteral("Servers/NumServers")).toInt();
    for (int n = 1; n <= count; ++n) names << settings.value(QStringLiteral("Servers/Server%1/Name").arg(n)).toString();
    return names;
  }
  // Uses show() and not exec(), so control comes back to the test while the dialog is open. The
  // caller owns the dialog, and dropping the pointer destroys it.
  std::unique_ptr<TfrmRegisteredServers> OpenDialog(ManageServersOptions options = {}) {
    auto dialog = std::make_unique<TfrmRegisteredServers>(registry_, prompter_, questions_, std::move(options));
    dialog->show();
    QApplication::setActiveWindow(dialog.get());  // the record keys work in the active window
    return dialog;
  }
  template <typename W>
  static W* Find(QWidget* dialog, const char* name) {
    // An ASSERT needs a function that returns void, so a missing widget is recorded as a failure
    // here and null is returned.
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  static void Type(QWidget* dialog, const char* edit, const QString& text) {
    QLineEdit* line = Find<QLineEdit>(dialog, edit);
    // Clearing first makes the text replace what the record held; an empty text therefore just
    // leaves the field blank. The rest arrives as single key presses, as from an operator.
    line->clear();
    QTest::keyClicks(line, text);
  }

  ServerRegistry registry_;
  RecordingPrompter prompter_;
  // With no answer queued a question counts as answered No, which the delete and connect tests
  // rely on for their first attempt.
  RecordingQuestions questions_;
};

TEST_F(ServerDialogsTest, TheListIsStoredTrimmedAndNumberedByName) {
  ServerRegistration pc = Server(" Scoring PC ", "10.0.0.5", "");
  pc.port = QStringLiteral("5433");
  Register({Server("gym b", "", "gymb"), pc, Server("Gym A", "", "gyma")});
  // The order ignores case: by character code "gym b" would come last, after "Scoring PC". The
  // blanks around the name are gone before it is stored, so the exact lookup below succeeds
  // without them.
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Gym A"), QStringLiteral("gym b"), QStringLiteral("Scoring PC")}));
  ASSERT_TRUE(registry_.Find(QStringLiteral("Scoring PC")));
  EXPECT_EQ(registry_.Find(QStringLiteral("Scoring PC"))->port, QStringLiteral("5433"));  // our own value travels
  EXPECT_FALSE(registry_.Find(QStringLiteral("scoring pc")));                                  // matched exactly
  // This check ignores case and outer blanks, unlike Find, because it serves to detect duplicates.
  EXPECT_TRUE(registry_.ServerNameExists(QStringLiteral(" SCORING PC ")));
}

// Lists written by hand or by another program: "NumServers" may claim anything, and only the
// entries the file holds are read (a claim of two billion reads two).
TEST_F(ServerDialogsTest, OnlyTheEntriesTheFileHoldsAreRead) {
  struct Case {
    const char* what;
    QVariant count;                                  // "NumServers"; invalid: missing
    std::vector<std::pair<QString, QString>> names;  // group, "Name"
    QStringList read;                                // the names read, in order
    const char* find;                                // found exactly, with the IP of the first match
    const char* ip;
  };
  const Case cases[] = {
      {"huge", 2000000000, {{"Server1", "Main"}, {"Server2", "Spare"}}, {"Main", "Spare"}, "Spare", "10.0.0.2"},
      {"negative", -5, {{"Server1", "Main"}}, {}, nullptr, nullptr},
      {"missing", QVariant(), {{"Server1", "Main"}}, {}, nullptr, nullptr},
      {"not a number", "many", {{"Server1", "Main"}}, {}, nullptr, nullptr},
      {"duplicate names", 2, {{"Server1", "Main"}, {"Server2", "Main"}}, {"Main", "Main"}, "Main", "10.0.0.1"},
      {"a gap with an empty name", 3, {{"Server1", "Alpha"}, {"Server2", ""}, {"Server3", "Charlie"}},
       {"Alpha", "Charlie"}, "Charlie", "10.0.0.3"},
      {"a missing entry", 3, {{"Server1", "Alpha"}, {"Server3", "Charlie"}}, {"Alpha", "Charlie"}, "Charlie", "10.0.0.3"},
      {"entries past the count and strays", 2,
       {{"Server3", "Past"}, {"Server01", "Padded"}, {"ServerX", "Odd"}, {"Server2", "Bravo"}}, {"Bravo"}, "Bravo",
       "10.0.0.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearSettings();
    {
      // The block ends this object's life before the registry reads; QSettings writes pending
      // changes out when it is destroyed.
      QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
      if (c.count.isValid()) settings.setValue(QStringLiteral("Servers/NumServers"), c.count);
      for (const auto& [group, name] : c.names) {
        settings.setValue(QStringLiteral("Servers/%1/Name").arg(group), name);
        settings.setValue(QStringLiteral("Servers/%1/IP").arg(group), QStringLiteral("10.0.0.") + group.back());
      }
    }
    QStringList read;
    for (const ServerRegistration& server : registry_.Read()) read << server.name;
    EXPECT_EQ(read, c.read);
    // Lower case is used on purpose: each name that was read must also be found by the check that
    // ignores case.
    for (const QString& name : c.read) EXPECT_TRUE(registry_.ServerNameExists(name.toLower()));
    EXPECT_FALSE(registry_.ServerNameExists(QStringLiteral("Nobody")));
    if (c.find) {
      const std::optional<ServerRegistration> found = registry_.Find(QString::fromLatin1(c.find));
      ASSERT_TRUE(found);
      EXPECT_EQ(found->ip, QString::fromLatin1(c.ip));
    }
    // "Past" sits in Server3 under a count of 2, so a lookup must not reach it even though the
    // entry is in the file.
    EXPECT_FALSE(registry_.Find(QStringLiteral("Past")));
    // The empty list is tested first because back() needs at least one element.
    registry_.SetCurrentServerName(c.read.isEmpty() ? QString() : c.read.back());
    auto dialog = OpenDialog();  // Manage Servers lists the same
    ASSERT_EQ(dialog->records().size(), static_cast<std::size_t>(c.read.size()));
  }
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
  // Duplicates are judged after trimming and without regard to case, so " GYM A " clashes with
  // "Gym A". The record being edited does not clash with itself, which lets "Gym A" become "gym
  // a". A missing name and a missing address are reported together in one message.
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
    // The dialog opens on the current server, so the rows that do not insert edit "Gym A".
    ASSERT_EQ(dialog->current(), 0);
    // Insert starts a new record; without it the typing below is what puts the dialog into
    // editing.
    if (c.insert) QTest::keyClick(dialog.get(), Qt::Key_Insert);
    Type(dialog.get(), "EditName", QString::fromUtf8(c.name));
    Type(dialog.get(), "EditIP", QString::fromUtf8(c.ip));
    Type(dialog.get(), "EditHost", QString::fromUtf8(c.host));
    Type(dialog.get(), "EditFile", QString::fromUtf8(c.file));
    ASSERT_TRUE(dialog->editing());
    QTest::keyClick(dialog.get(), Qt::Key_Return, Qt::ControlModifier);
    // A refused save must leave the record in editing, so that the typed values can be corrected.
    // A successful one ends editing, and the registration is then found under its trimmed name.
    if (c.title) {
      ASSERT_FALSE(prompter_.prompts.empty());
      EXPECT_EQ(prompter_.prompts.back().title, QString::fromLatin1(c.title));
      EXPECT_EQ(prompter_.prompts.back().text, QString::fromLatin1(c.text));
      EXPECT_TRUE(dialog->editing());
    } else {
      // The streamed text is evaluated only when the expectation fails, that is when there is a
      // prompt, so front() is never called on an empty list.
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
  // The refusal left "Alpha" selected, so the same key now deletes it. StoredNames counts from 1,
  // so the two names it returns also show that the remaining entries moved up to Server1 and
  // Server2.
  questions_.answers = {true};
  QTest::keyClick(dialog.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Bravo"), QStringLiteral("Charlie")}));
}

// Presses `key` in the next dialog to appear, once it is the active window, on the widget that
// has the focus there: where the operator's key goes.
void PressWhenAsked(Qt::Key key) {
  // Call this before the question opens. A modal dialog blocks its caller but runs an event loop,
  // and that loop fires the timer. It fires once, so each question needs its own call.
  QTimer::singleShot(0, [key] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    // Sending the key to the focused widget lets the dialog's own focus and default button decide
    // the answer; the dialog itself is the fallback when nothing in it has the focus.
    QWidget* focus = dialog->focusWidget();
    QTest::keyClick(focus ? focus : dialog, key);
  });
}

TEST_F(ServerDialogsTest, EnterAnswersEachQuestionWithItsDefault) {
  ReasonDialogPrompter real;
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    SCOPED_TRACE(key);
    // The last field makes No the default, so the key must give false here and true for the
    // question below, where Yes is the default. Trying both shows that the key follows the default
    // and does not give a fixed answer.
    const Question no_by_default{QuestionIcon::kQuestion, QStringLiteral("Delete Warning"), QString(),
                                 QStringLiteral("Are you sure you want to delete this server?"), QString(), true};
    PressWhenAsked(key);
    EXPECT_FALSE(real.Ask(nullptr, no_by_default));
    const Question yes_by_default{QuestionIcon::kError, QStringLiteral("Galvora Server Connection"),
                                  QStringLiteral("Unable."), QStringLiteral("Would you like to select a different server?"),
                                  QStringLiteral("The reason is:\nConnection refused"), false};
    PressWhenAsked(key);
    EXPECT_TRUE(real.Ask(nullptr, yes_by_default));
  }

  // The delete question of Manage Servers, asked for real: Return keeps the registration.
  Register({Server("Alpha", "", "a"), Server("Bravo", "", "b")});
  // The real prompter replaces the fixture's recorder, so the delete key below does not return
  // until the scheduled Return has closed the question.
  TfrmRegisteredServers dialog(registry_, prompter_, real);
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  dialog.SelectRow(0);
  PressWhenAsked(Qt::Key_Return);
  QTest::keyClick(&dialog, Qt::Key_Delete, Qt::ControlModifier);
  // Both copies are checked: the stored list and the records the dialog holds must still have the
  // two servers.
  EXPECT_EQ(StoredNames(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
  EXPECT_EQ(dialog.records().size(), 2u);
}

// Real message boxes, each closed with Return once it is on top; counts them.
class BoxCounter : public MessageBoxPrompter {
 public:
  void Message(QWidget* parent, const QString& title, const QString& text, PromptIcon icon) override {
    // The order matters: the base call returns only after its box is closed, so the text is noted
    // and the key scheduled beforehand. Scheduling it afterwards would leave the box waiting. A
    // second box would get its own key and be counted as well.
    texts << text;
    PressWhenAsked(Qt::Key_Return);
    MessageBoxPrompter::Message(parent, title, text, icon);
  }
  QStringList texts;
};

TEST_F(ServerDialogsTest, AnInvalidIPAddressIsReportedOnce) {
  // Each row tries to save, connect or leave the field while the address is incomplete. One action
  // can both take the focus away and validate the record, so the same error has two ways to be
  // raised and must still show one box.
  const struct {
    const char* how;
    std::function<void(TfrmRegisteredServers&)> act;
  } cases[] = {
      {"Ctrl+Enter", [](TfrmRegisteredServers& d) { QTest::keyClick(&d, Qt::Key_Return, Qt::ControlModifier); }},
      {"Save Changes", [](TfrmRegisteredServers& d) { QTest::mouseClick(Find<QToolButton>(&d, "sbtnSave"), Qt::LeftButton); }},
      {"Connect", [](TfrmRegisteredServers& d) { QTest::mouseClick(Find<QPushButton>(&d, "btnOK"), Qt::LeftButton); }},
      {"Tab", [](TfrmRegisteredServers& d) { QTest::keyClick(d.focusWidget(), Qt::Key_Tab); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    ClearSettings();
    Register({Server("Gym A", "", "gyma")});
    // A new counter for each row keeps the texts apart. It is declared before the dialog so that
    // it is destroyed after it.
    BoxCounter boxes;
    TfrmRegisteredServers dialog(registry_, boxes, questions_);
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* ip = Find<QLineEdit>(&dialog, "EditIP");
    ip->setFocus();
    // "10.1." has only two filled groups, so it cannot pass as an address.
    QTest::keyClicks(ip, QStringLiteral("10.1."));
    ASSERT_TRUE(ip->hasFocus());
    c.act(dialog);
    QTest::qWait(100);  // anything the focus change left to do
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("Invalid IP Address")});
    EXPECT_TRUE(dialog.editing());
    EXPECT_TRUE(dialog.isVisible());
    // Waits for the focus instead of checking it once, since it may come back only after further
    // events have run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.focusWidget() == ip; })) << "the focus stays in the IP address";
  }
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
  // "Main" is still the current server, so row 1 is a change and has to be confirmed. Accepting
  // the row in use raised no question above.
  dialog->SelectRow(1);
  Find<QPushButton>(dialog.get(), "btnOK")->click();  // answered No: stays open
  ASSERT_EQ(questions_.asked.size(), 1u);
  EXPECT_EQ(questions_.asked[0].title, QStringLiteral("Change Database Warning"));
  EXPECT_EQ(questions_.asked[0].content,
            QStringLiteral("You are currently set to use the Galvora Database located on server \"Main\" and you have "
                           "chosen to change to the Galvora Database located on server \"Spare\".\n\nAre you sure you "
                           "want to change servers?"));
  EXPECT_TRUE(dialog->isVisible());
  // The refusal left the dialog open with "Spare" selected, so a second click with a queued Yes is
  // enough to accept it.
  questions_.answers = {true};
  Find<QPushButton>(dialog.get(), "btnOK")->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_EQ(dialog->chosen_name(), QStringLiteral("Spare"));
}

TEST_F(ServerDialogsTest, ALocatedAddressStartsANewRecord) {
  for (const QString& address : {QStringLiteral("192.168.1.20"), QStringLiteral("GYMPC")}) {
    ManageServersOptions options;
    // Takes the place of the network search: the scan button gets this address at once, with no
    // dialog and no traffic.
    options.locate = [address](QWidget*) { return std::optional<QString>(address); };
    auto dialog = OpenDialog(options);
    Find<QPushButton>(dialog.get(), "btnScan")->click();
    EXPECT_TRUE(dialog->editing());
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditName")->text(), address);
    const bool ip = IsValidIPAddress(address);
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditIP")->text(), ip ? address : QString());
    EXPECT_EQ(Find<QLineEdit>(dialog.get(), "EditHost")->text(), ip ? QString() : address);
    EXPECT_EQ(Find<QComboBox>(dialog.get(), "dbcboLocation")->currentText(), QStringLiteral("LAN / WAN"));
    // Saving in each pass keeps the first record in the registry while the second is added, which
    // is why both names are stored at the end.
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
  // The fixture has cleared the settings, so the list is empty here. isVisible() is also true only
  // once the dialog itself is shown, which OpenDialog has done.
  ASSERT_TRUE(demo->isVisible());
  demo->click();
  // The click has stored the demo registration, so the list is no longer empty and the offer goes
  // away in the open dialog.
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

  // The button must not exist at all: findChild would also return a hidden one, so null proves
  // that it was not created.
  question.reason.clear();  // no reason: no toggle
  ReasonDialog plain(question);
  EXPECT_EQ(plain.findChild<QPushButton*>(QStringLiteral("btnReason")), nullptr);
}

// A listening socket on a free loopback port stands for a server.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The braces leave the port at zero, which lets the system choose a free one in bind;
    // getsockname then reports which. No accept call is needed, because the system completes
    // connections into the listen queue by itself.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 16);
    socklen_t size = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &size);
    // The port comes back in network byte order and has to be converted before it is used as a
    // number.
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

  // The limit of 2000 ms covers the whole search and not each address; the extra 500 ms below
  // allows for overhead. A steady clock keeps changes of the system time out of the measurement.
  const auto start = std::chrono::steady_clock::now();
  // The search returns entries with a label before the "@", while the dialog above gives the bare
  // address.
  EXPECT_EQ(discovery.SearchNetwork(std::chrono::milliseconds(2000)), QStringList{QStringLiteral("PostgreSQL@127.0.0.1")});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));

  // The changed options go to a second discovery object, so this search has no listener to find.
  // An empty result must leave no address selected and OK disabled, so that nothing can be
  // confirmed.
  options.port = FreePort();  // nothing listens
  TcpDiscovery none(options);
  TfrmFindNXServer empty(none);
  empty.Scan();
  EXPECT_EQ(empty.SelectedServerAddress(), QString());
  EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("btnOK"))->isEnabled());
}

}  // namespace
}  // namespace galvora::console
