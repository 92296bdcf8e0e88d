// The operator window: what it shows when it opens, its remembered settings, Start and Stop, the
// addresses it shows while serving, and its fit on a laptop screen.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "console/checked_combo.h"
#include "console/console_fixture.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/radio_group.h"
#include "console/spectator_urls.h"
#include "web/raw_client.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

// Opens the operator window over a small SQLite meet database and works it through its widgets,
// found by object name. Open fills in the options a test left out and shows the window; the test
// then clicks or types and reads back labels, settings, recorded prompts or pages fetched over
// HTTP. Settings are cleared before each window test, because the window reads them when it opens.
// The port opener and the URL opener can be replaced through the options, so no test needs a
// privileged port or a browser. Two tests at the end check the spectator addresses and the message
// box without a window.
class MainWindowTest : public ::testing::Test {
 protected:
  MainWindowTest() {
    ClearSettings();
    AddTwoMeets(meet_);
  }

  // Sets the database, the templates and the loopback address whatever the caller passed, but
  // keeps a server name, public URL or opener given in `options`. The window is owned by the
  // fixture; a further call replaces it.
  TfrmGLMain& Open(WindowOptions options = {}) {
    options.db_uri = meet_.uri();
    if (options.server_name.isEmpty()) options.server_name = QStringLiteral("scoring-pc");
    options.templates = testing::ShippedTemplates();
    options.bind = "127.0.0.1";
    window_ = std::make_unique<TfrmGLMain>(std::move(options), OpenScoringDatabase(meet_.uri()), prompter_);
    window_->show();
    return *window_;
  }
  template <typename W>
  W* Find(const char* name) {
    // Matches both the object name and the widget type, so a widget of the right name but another
    // type counts as missing.
    W* widget = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QString Text(const char* label) { return Find<QLabel>(label)->text(); }
  // Sets the text directly, past the checks made on typed keys; the test of the port box types its
  // digits instead.
  void SetPort(int port) { Find<QLineEdit>("EditPort")->setText(QString::number(port)); }

  testing::FixtureMeet meet_;
  RecordingPrompter prompter_;
  // Declared last and therefore destroyed first, while the prompter and the meet database it was
  // opened with still exist.
  std::unique_ptr<TfrmGLMain> window_;
};

TEST_F(MainWindowTest, FirstRunShowsTheDefaults) {
  Open();
  EXPECT_EQ(Find<QLineEdit>("EditCount")->text(), "0");
  EXPECT_EQ(Find<QLineEdit>("EditAA")->text(), "0");
  EXPECT_EQ(Find<TRadioGroup>("rgrpDesignate")->ItemIndex(), 0);
  EXPECT_EQ(Find<TRadioGroup>("rgrpTeam")->ItemIndex(), 3);
  EXPECT_EQ(Find<QLineEdit>("EditPort")->text(), "80");
  EXPECT_EQ(Find<QLineEdit>("EditPlaces")->text(), "0");
  EXPECT_EQ(Find<QSpinBox>("spinTime")->value(), 5);
  EXPECT_EQ(Find<QSpinBox>("spinTime")->minimum(), 5);
  EXPECT_EQ(Find<QSpinBox>("spinTime")->maximum(), 99);
  for (const char* pct : {"EditPct1", "EditPct2", "EditPct3", "EditPct4"}) EXPECT_EQ(Find<QSpinBox>(pct)->value(), 100);
  EXPECT_EQ(Text("Label8"), "Clients: 0");
  EXPECT_EQ(Text("Label9"), "# in Pool: 0");
  EXPECT_EQ(Text("Label10"), "Avail in Pool: 0");
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnStop")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>("chkIncExhib")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("chkIncExhib")->isEnabled());
  EXPECT_FALSE(Find<QComboBox>("dblcboMeet2")->isEnabled());
  EXPECT_TRUE(Find<TKLVcxCheckedCombo>("chkcboGyms")->isEnabled());
  EXPECT_FALSE(Find<TKLVcxCheckedCombo>("chkcboTeamID")->isEnabled());

  // Every meet picker on the meet the scoring program used last, which also names the pages.
  for (const char* picker : {"dblcboMeet1", "dblcboMeet2", "dblcboMeet3", "dblcboMeet4"})
    EXPECT_EQ(Find<QComboBox>(picker)->currentText(), "Valley Classic") << picker;
  // Meet 2 is the one AddTwoMeets records as last used, and the one with NCAAMode set, which is
  // why the box below is ticked.
  EXPECT_EQ(window_->service().console().GetMeetName(), "Valley Classic");
  EXPECT_TRUE(Find<QCheckBox>("chkNCAA")->isChecked());
  // Index 0 is "Spring Open", added without NCAAMode: one change of the picker must reach both the
  // page name and the box.
  Find<QComboBox>("dblcboMeet1")->setCurrentIndex(0);
  EXPECT_EQ(window_->service().console().GetMeetName(), "Spring Open");
  EXPECT_FALSE(Find<QCheckBox>("chkNCAA")->isChecked());
  // The new rate has to reach the running service at once, with no Start or save in between.
  Find<QSpinBox>("spinTime")->setValue(30);
  EXPECT_EQ(window_->service().console().GetRefreshRate(), 30);
}

TEST_F(MainWindowTest, CaptionNamesTheVersionAndTheServer) {
  TfrmGLMain& window = Open();
  const QString caption = QStringLiteral("Galvora Live! Server v" GALVORA_VERSION ", Server: scoring-pc");
  EXPECT_EQ(window.windowTitle(), caption);
  // The application's display name follows the caption, so both have to be set together.
  EXPECT_EQ(QApplication::applicationDisplayName(), caption);
  window.SetServerName(QString());  // before a server is known
  EXPECT_EQ(window.windowTitle(), "Galvora Live! Server v" GALVORA_VERSION ", Server: ");
}

TEST_F(MainWindowTest, StoredTeamSettingsAreReadBackAndBadOnesReadAsDefaults) {
  // The first four fields are stored as text, as a settings file may hold them; the `want` fields
  // are what the controls show after reading. Each value is judged by itself: in the last row team
  // -1 falls back to 3 and count 1000 to 0, while designate 2 and all-around 99 are kept.
  struct Case {
    const char* team_id;
    const char* designate;
    const char* count;
    const char* aa;
    int want_team;
    int want_designate;
    const char* want_count;
    const char* want_aa;
  };
  const Case cases[] = {
      {"1", "1", "12", "3", 1, 1, "12", "3"},          // "TeamID" 1 is "Team2"
      {"7", "7", "abc", "100", 3, 0, "0", "0"},        // out of range, not a number
      {"-1", "2", "1000", "99", 3, 2, "0", "99"},
  };
  for (const Case& c : cases) {
    {
      // Lives in a block of its own, so its destructor writes the values out before the window
      // opens and reads them.
      QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
      settings.setValue("Custom/TeamID", c.team_id);
      settings.setValue("Custom/TeamDesignate", c.designate);
      settings.setValue("Custom/TeamScoresCount", c.count);
      settings.setValue("Custom/TeamScoresAA", c.aa);
    }
    Open();
    EXPECT_EQ(Find<TRadioGroup>("rgrpTeam")->ItemIndex(), c.want_team) << c.team_id;
    EXPECT_EQ(Find<TRadioGroup>("rgrpDesignate")->ItemIndex(), c.want_designate) << c.designate;
    EXPECT_EQ(Find<QLineEdit>("EditCount")->text(), c.want_count) << c.count;
    EXPECT_EQ(Find<QLineEdit>("EditAA")->text(), c.want_aa) << c.aa;
    // The window goes before the next row is stored, so no window from an earlier row is alive
    // while the settings change.
    window_.reset();
  }
}

TEST_F(MainWindowTest, ChoicesAreRememberedInTheSettingsFile) {
  Open();
  auto* team = Find<TRadioGroup>("rgrpTeam");
  // A disabled button ignores click(), so the group is enabled first, whatever the mode of the
  // window.
  team->setEnabled(true);
  team->Button(2)->click();
  Find<QLineEdit>("EditCount")->setText("4");
  Find<QLineEdit>("EditAA")->setText("x");  // not a number: 0
  QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
  // A key without a slash lands in the [General] section, while keys such as "Custom/TeamID" land
  // in [Custom]; both sections are checked below.
  settings.setValue("GalvoraServerName", "scoring-pc");
  // Brings the file on disk up to date; the test reads it as plain text, since its path and layout
  // are what is being checked.
  settings.sync();
  QFile file(settings.fileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
  const QString ini = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(settings.fileName().endsWith("/Kellivant/Galvora.conf")) << settings.fileName().toStdString();
  EXPECT_TRUE(ini.contains("[General]\nGalvoraServerName=scoring-pc")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("TeamID=2")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("TeamScoresCount=4")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("TeamScoresAA=0")) << ini.toStdString();
  EXPECT_TRUE(ini.contains("[Custom]")) << ini.toStdString();
}

TEST_F(MainWindowTest, StartServesAndShowsThePoolStopClearsIt) {
  Open();
  const int port = FreePort();
  SetPort(port);
  QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);
  // The click is handled before mouseClick returns, so a failed start would already have left a
  // prompt. Its text is read only when the list is not empty.
  ASSERT_TRUE(prompter_.prompts.empty()) << prompter_.prompts[0].text.toStdString();
  EXPECT_EQ(Text("Label9"), "# in Pool: 1");
  EXPECT_EQ(Text("Label10"), "Avail in Pool: 1");
  EXPECT_FALSE(Find<QPushButton>("btnStart")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("btnStop")->isEnabled());
  EXPECT_EQ(window_->ListeningPort(), port);

  const testing::HttpResult home = testing::HttpGet(port, "/");
  EXPECT_EQ(home.status, 200);
  EXPECT_NE(home.body.find("Valley Classic"), std::string::npos);
  // Keeps the event loop running for up to 5 seconds, which the labels need in order to catch up
  // with the server; a plain comparison could see an old count.
  QTRY_COMPARE_WITH_TIMEOUT(Text("Label10"), QStringLiteral("Avail in Pool: 1"), 5000);  // taken and given back
  {
    // Sends no request: being connected is enough to count. The block ends the connection, and the
    // count must then fall back to 0.
    const testing::ClientSocket client(port);  // an open connection counts as a client
    QTRY_COMPARE_WITH_TIMEOUT(Text("Label8"), QStringLiteral("Clients: 1"), 5000);
  }
  QTRY_COMPARE_WITH_TIMEOUT(Text("Label8"), QStringLiteral("Clients: 0"), 5000);

  QTest::mouseClick(Find<QPushButton>("btnStop"), Qt::LeftButton);
  EXPECT_EQ(Text("Label9"), "# in Pool: 0");
  EXPECT_EQ(Text("Label10"), "Avail in Pool: 0");
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  EXPECT_FALSE(Find<QPushButton>("btnStop")->isEnabled());

  QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);  // again, then close the window
  ASSERT_TRUE(window_->IsListening());
  // Closing has to stop the server as Stop does. The window object lives on in the fixture, so its
  // labels can still be read.
  window_->close();
  EXPECT_FALSE(window_->IsListening());
  EXPECT_EQ(Text("Label9"), "# in Pool: 0");
}

TEST_F(MainWindowTest, APortInUseIsExplainedAndStartStaysAvailable) {
  Open();
  // Holds a port the system picked, on the same loopback address the window binds to, so that
  // Start is bound to collide with it. It stays open until the click has been handled.
  const int taken = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(taken, 1), 0);
  socklen_t size = sizeof addr;
  ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &size);
  const int port = ntohs(addr.sin_port);
  SetPort(port);
  window_->btnStartClick();
  ::close(taken);
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  const QString text = prompter_.prompts[0].text;
  EXPECT_TRUE(text.contains(QString::number(port))) << text.toStdString();
  EXPECT_TRUE(text.contains("in use", Qt::CaseInsensitive)) << text.toStdString();
  // The advice on privileges belongs to ports below 1024; here it would send the operator the
  // wrong way.
  EXPECT_FALSE(text.contains("setcap")) << "no privilege needed above 1023";
  // A failed start leaves everything as before: no pool, no listener, and Start ready for another
  // port.
  EXPECT_EQ(Text("Label9"), "# in Pool: 0");
  EXPECT_EQ(Text("Label10"), "Avail in Pool: 0");
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
  EXPECT_FALSE(window_->IsListening());
}

TEST_F(MainWindowTest, APrivilegedPortNamesTheWaysOut) {
  WindowOptions options;
  // Refuses ports below 1024 as the system does for an ordinary user, so the result does not
  // depend on the rights the tests run with.
  options.open_port = [](int port) {
    if (port < 1024) throw std::runtime_error("cannot listen on port 80: Permission denied");
  };
  Open(std::move(options));
  window_->btnStartClick();  // the box says 80
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  const QString text = prompter_.prompts[0].text;
  EXPECT_TRUE(text.contains("Permission denied")) << text.toStdString();
  // Two ways out must be named: granting the program the right to low ports, or using a port such
  // as 8080 that needs none.
  EXPECT_TRUE(text.contains("setcap cap_net_bind_service=+ep")) << text.toStdString();
  EXPECT_TRUE(text.contains("8080")) << text.toStdString();
  EXPECT_EQ(Text("Label9"), "# in Pool: 0");
  EXPECT_TRUE(Find<QPushButton>("btnStart")->isEnabled());
}

TEST_F(MainWindowTest, ThePortBoxTakesOnly1To65535) {
  Open();
  auto* port = Find<QLineEdit>("EditPort");
  struct Case {
    const char* typed;
    const char* kept;
  };
  // Each key is judged as it is typed, and one that would break the range is dropped while the
  // rest stays. "70000" keeps 7000, since the last 0 would pass 65535; "8a0" loses only its
  // letter; a leading 0 is refused, which leaves the box empty.
  for (const Case& c : {Case{"0", ""}, Case{"8080", "8080"}, Case{"70000", "7000"}, Case{"65535", "65535"},
                        Case{"65536", "6553"}, Case{"8a0", "80"}, Case{"123456", "12345"}}) {
    // Keys are added to what is there, so the box is emptied before each row.
    port->clear();
    QTest::keyClicks(port, c.typed);
    EXPECT_EQ(port->text(), c.kept) << c.typed;
  }
  port->clear();
  // Typing cannot keep the box from being empty, so Start has to check for that itself and explain
  // it.
  window_->btnStartClick();
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(prompter_.prompts[0].title, "Validation Error");
  EXPECT_FALSE(window_->IsListening());
}

// A 1366x768 laptop with a taskbar leaves 1366x728: the window shrinks to it, and every control
// is inside what shows or is brought into view by scrolling.
TEST_F(MainWindowTest, EveryControlIsReachableOnALaptopScreen) {
  Open();
  auto* scroll = Find<QScrollArea>("scrollMain");
  for (const QSize size : {QSize(1366, 728), QSize(1366, 700), QSize(1024, 600)}) {
    window_->resize(size);
    QApplication::processEvents();
    // Qt does not make a window smaller than its minimum size, so this fails if the layout asks
    // for more room than the screen has.
    ASSERT_EQ(window_->size(), size) << "the window can take the screen's free area";
    // In the viewport's own coordinates, which stay the same however far the content is scrolled.
    const QRect shown = scroll->viewport()->rect();
    int controls = 0;
    for (QWidget* control : scroll->widget()->findChildren<QWidget*>()) {
      // Leaves out unnamed helpers, Qt's own parts named "qt_" and controls hidden by the window's
      // present state, none of which the operator is meant to reach.
      if (control->objectName().isEmpty() || control->objectName().startsWith("qt_") || !control->isVisibleTo(window_.get()))
        continue;
      ++controls;
      scroll->ensureWidgetVisible(control, 0, 0);
      // Mapped after the scrolling, as that moves the control. The whole rectangle must fit, so a
      // control cut off at an edge fails too.
      const QRect at(control->mapTo(scroll->viewport(), QPoint(0, 0)), control->size());
      EXPECT_TRUE(shown.contains(at)) << control->objectName().toStdString() << " at " << size.width() << "x"
                                      << size.height();
    }
    // Guards the loop itself: if the filter skipped too much, the checks above would pass without
    // having looked at anything.
    EXPECT_GT(controls, 60);
    if (size == QSize(1366, 728)) {
      EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << "1366x728 needs no scrolling";
      EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    }
  }
}

// While serving, the Web Server box shows the addresses phones use, and its button opens the QR
// poster over one of them.
TEST_F(MainWindowTest, ServingShowsThePhonesAddressAndOpensThePoster) {
  std::vector<QString> opened;
  WindowOptions options;
  options.public_url = "https://results.example.org/meet";
  // Records the address in place of starting a browser; true reports that it was opened.
  options.open_url = [&opened](const QUrl& url) {
    opened.push_back(url.toString());
    return true;
  };
  Open(std::move(options));
  EXPECT_TRUE(Text("lblAddresses").isEmpty());
  EXPECT_FALSE(Find<QPushButton>("btnQrPoster")->isEnabled());
  SetPort(FreePort());
  QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);
  // The public URL takes the place of the machine's own addresses, which would be none here
  // because the window is bound to loopback.
  EXPECT_EQ(Text("lblAddresses"), "Phones: https://results.example.org/meet");
  QTest::mouseClick(Find<QPushButton>("btnQrPoster"), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1u);
  // The operator's own browser gets the local address with the port in use, while the poster
  // fetched below must carry the public URL for the phones.
  EXPECT_EQ(opened[0], QStringLiteral("http://127.0.0.1:%1/?qr").arg(window_->ListeningPort()));
  const testing::HttpResult poster = testing::HttpGet(window_->ListeningPort(), "/?qr");
  EXPECT_NE(poster.body.find("https://results.example.org/meet"), std::string::npos) << poster.body;
  QTest::mouseClick(Find<QPushButton>("btnStop"), Qt::LeftButton);
  EXPECT_TRUE(Text("lblAddresses").isEmpty());
  EXPECT_FALSE(Find<QPushButton>("btnQrPoster")->isEnabled());
}

TEST(SpectatorUrls, AreThisMachinesAddressesWithThePortOrThePublicUrl) {
  // Holds a loopback address and a repeated one: phones cannot use the first, and the second may
  // be listed just once.
  const std::vector<std::string> own = {"127.0.0.1", "192.168.1.20", "10.0.0.5", "192.168.1.20"};
  struct Case {
    std::string public_url;
    std::string bind;
    QStringList urls;
  };
  for (const Case& c : {Case{"", "0.0.0.0", {"http://192.168.1.20:8080/", "http://10.0.0.5:8080/"}},
                        Case{"", "", {"http://192.168.1.20:8080/", "http://10.0.0.5:8080/"}},
                        Case{"", "10.0.0.5", {"http://10.0.0.5:8080/"}}, Case{"", "127.0.0.1", {}},
                        Case{"https://live.example.org/", "0.0.0.0", {"https://live.example.org/"}}})
    EXPECT_EQ(SpectatorUrlsFor(c.public_url, c.bind, 8080, own), c.urls) << c.bind << " " << c.public_url;
  // Three dots are the mark of a dotted IPv4 address. A machine that reports no address passes, as
  // there is nothing to check.
  for (const std::string& address : OwnIpv4Addresses()) EXPECT_EQ(std::count(address.begin(), address.end(), '.'), 3);
}

// Return on a question answers its default, No: removing the hall's pages needs a deliberate Yes.
TEST(MessageBoxPrompter, ReturnAnswersNo) {
  MessageBoxPrompter prompter;
  // Queued before YesNo blocks and run by the message box's own event loop, when the box is the
  // active modal widget.
  QTimer::singleShot(0, [] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    QTest::keyClick(box, Qt::Key_Return);
  });
  EXPECT_FALSE(prompter.YesNo(nullptr, QStringLiteral("Remove Pages"), QStringLiteral("Remove every page?")));
}

}  // namespace
}  // namespace galvora::console
