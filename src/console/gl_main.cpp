/*
 * Runs the operator window from construction to close. The constructor builds and connects the
 * controls, then creates the web service; the first show fills in remembered settings and
 * selections and may start serving. Start, Stop and closing act on the service and then refresh
 * the status through ShowPoolStatus, which the service also triggers through the relay. The button
 * handlers run inside Guarded, so an error ends in a message or in the handling of a lost session
 * instead of reaching Qt's event loop.
 */
#include "console/gl_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QUrl>

#include <exception>

#include "console/checked_combo.h"
#include "console/radio_group.h"
#include "console/spectator_urls.h"
#include "console/status_relay.h"

namespace galvora::console {

namespace {

QString CaptionFor(const QString& server_name) {
  return QStringLiteral("Galvora Live! Server v" GALVORA_VERSION ", Server: ") + server_name;
}

// An empty or half-typed box counts as 0, so clearing it stores 0.
int TextAsInt(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

TfrmGLMain::TfrmGLMain(WindowOptions options, std::unique_ptr<data::Database> db, Prompter& prompter,
                       QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)), db_(std::move(db)), prompter_(prompter) {
  setObjectName(QStringLiteral("frmGLMain"));
  // The name is set aside so that the caption is first shown without a server and gets the name
  // only once the controls exist.
  const QString server_name = options_.server_name;
  options_.server_name.clear();
  UpdateCaption();  // no server known yet
  BuildControls();
  AddServerMenu();
  ConnectControls();
  FitToScreen();

  options_.server_name = server_name;
  UpdateCaption();
  // The relay must exist before the service, whose callback keeps a plain pointer to it.
  relay_ = new StatusRelay([this] { ShowPoolStatus(); }, this);
  web::LiveOptions live;
  live.db_uri = options_.db_uri;
  live.template_folder = options_.templates;
  service_ = std::make_unique<web::LiveService>(std::move(live), [relay = relay_] { relay->Post(); });
  service_->console().SetPublicUrl(options_.public_url);
  SetQueueEntries(options_.queue);
  service_->console().SetRefreshRate(spinTime->value());
  relay_->Post();
  StartDatabaseWatch();
}

TfrmGLMain::~TfrmGLMain() {
  service_.reset();  // stops listening and clears the pool before the relay goes
}

// The client area fits the controls when the screen has room for them; otherwise the window
// takes the screen's free area and its client area scrolls.
void TfrmGLMain::FitToScreen(bool grow_only) {
  auto* scroll = qobject_cast<QScrollArea*>(centralWidget());
  QWidget* content = scroll ? scroll->widget() : centralWidget();
  if (grow_only && (isMaximized() || isFullScreen())) return;
  // The window's own parts (menu, status bar, margins) around what the client area shows.
  const QSize chrome = grow_only && scroll ? size() - scroll->viewport()->size() : sizeHint() - centralWidget()->sizeHint();
  if (!grow_only) content->adjustSize();
  // When growing, the space now around the viewport is added to what the content asks for. A
  // window of 800x600 with a viewport of 780x540 has 20x60 around it; content asking for 700x600
  // makes 720x660, expandedTo keeps the old width and gives 800x660, and the screen's free area
  // caps that.
  QSize wanted = content->sizeHint() + chrome;
  if (grow_only) wanted = wanted.expandedTo(size());
  if (const QScreen* here = screen()) wanted = wanted.boundedTo(here->availableGeometry().size());
  if (wanted != size()) resize(wanted);
}

void TfrmGLMain::UpdateCaption() {
  const QString caption = CaptionFor(options_.server_name);
  setWindowTitle(caption);
  QApplication::setApplicationDisplayName(caption);
}

void TfrmGLMain::SetServerName(const QString& name) {
  options_.server_name = name;
  UpdateCaption();
}

bool TfrmGLMain::IsListening() const { return service_->IsListening(); }
int TfrmGLMain::ListeningPort() const { return service_->port(); }

void TfrmGLMain::ShowPoolStatus() {
  const pool::PoolCounts counts = service_->PoolCounts();
  Label8->setText(QStringLiteral("Clients: %1").arg(service_->OpenConnections()));
  Label9->setText(QStringLiteral("# in Pool: %1").arg(counts.created));
  Label10->setText(QStringLiteral("Avail in Pool: %1").arg(counts.available));
  const bool listening = service_->IsListening();
  btnStart->setEnabled(!listening);
  btnStop->setEnabled(listening);
  btnQrPoster->setEnabled(listening);
  ShowSpectatorUrls();
}

QStringList TfrmGLMain::SpectatorUrls() const {
  if (!service_->IsListening()) return {};
  return SpectatorUrlsFor(options_.public_url, options_.bind, service_->port(), OwnIpv4Addresses());
}

// Looked up again only when the service starts, stops or moves to another port.
void TfrmGLMain::ShowSpectatorUrls() {
  const int port = service_->IsListening() ? service_->port() : 0;
  // addresses_port_ begins at -1, so the first call gets past this test even when nothing is
  // served, and hides the label.
  if (port == addresses_port_) return;
  addresses_port_ = port;
  lblAddresses->setVisible(port != 0);
  if (port == 0) {
    lblAddresses->clear();
    lblAddresses->setToolTip(QString());
    return;
  }
  const QStringList urls = SpectatorUrls();
  lblAddresses->setText(urls.isEmpty()
                            ? QStringLiteral("Phones: no network address; only this computer reaches the pages")
                            : QStringLiteral("Phones: ") + urls.join(QStringLiteral("\n")));
  lblAddresses->setToolTip(QStringLiteral("The addresses spectators type, or scan from the QR poster"));
  // The lines shown may need more room than the window has: it grows when the screen allows.
  centralWidget()->updateGeometry();
  QMetaObject::invokeMethod(this, [this] { FitToScreen(true); }, Qt::QueuedConnection);
}

// The poster is asked for over the first address phones use, so the address it shows is one a
// phone can reach (with a public URL, the poster shows that whatever the address asked).
void TfrmGLMain::btnQrPosterClick() {
  if (!service_->IsListening()) return;
  const QStringList urls =
      SpectatorUrlsFor({}, options_.bind, service_->port(), OwnIpv4Addresses());
  // Loopback is enough when no phone address exists or when the public URL decides what the poster
  // shows.
  const QString base = urls.isEmpty() || !options_.public_url.empty()
                           ? QStringLiteral("http://127.0.0.1:%1/").arg(service_->port())
                           : urls.front();
  const QUrl url(base + QStringLiteral("?qr"));
  if (!OpenUrl(url))
    prompter_.Message(this, QStringLiteral("Web Server"),
                      QStringLiteral("No browser could be started for ") + url.toString(), PromptIcon::kWarning);
}

void TfrmGLMain::btnStartClick() {
  if (service_->IsListening()) return;
  const QString text = EditPort->text();
  bool ok = false;
  const int port = text.toInt(&ok);
  // toInt fails on empty text, on letters and on overflow, so ok covers these and the comparisons
  // only the range.
  if (!ok || port < 1 || port > 65535) {
    prompter_.Message(this, QStringLiteral("Validation Error"),
                      QStringLiteral("The server port must be a number from 1 to 65535."), PromptIcon::kWarning);
    return;
  }
  try {
    // A throw from open_port takes the same path as a failed Start, which is how a test can reach
    // it.
    if (options_.open_port) options_.open_port(port);
    service_->Start(port, options_.bind);
  } catch (const std::exception& e) {
    service_->Stop();  // the pool is left cleared
    ShowPoolStatus();
    ShowStartFailure(port, e.what());
    return;
  }
  ShowPoolStatus();
}

void TfrmGLMain::btnStopClick() {
  service_->Stop();
  ShowPoolStatus();
}

void TfrmGLMain::ShowStartFailure(int port, const std::string& reason) {
  QString text = QStringLiteral("The web server could not open port %1:\n%2").arg(port).arg(QString::fromStdString(reason));
  if (port < 1024) {
    // arg applies to the appended text alone, so a percent sign in the reason is not taken for a
    // place marker. Port 80 gets this hint, port 1024 does not.
    text += QStringLiteral(
                "\n\nPorts below 1024 need a privilege. Either give the program the capability once after "
                "each build or install:\n    sudo setcap cap_net_bind_service=+ep %1\nor use a port such as "
                "8080.")
                .arg(QApplication::applicationFilePath());
  }
  prompter_.Message(this, QStringLiteral("Web Server"), text, PromptIcon::kError);
}

void TfrmGLMain::Guarded(const std::function<void()>& handler) {
  // DbError is caught first because the second handler would take it too. A lost session goes to
  // DatabaseUnavailable when there is a watch, and otherwise straight to HandleApplicationError;
  // other database errors are only shown.
  try {
    handler();
  } catch (const data::DbError& e) {
    if (e.session_lost()) {
      if (watch_)
        DatabaseUnavailable();  // renewed quietly, or the restart once the loss lasts
      else
        HandleApplicationError(e);
      return;
    }
    prompter_.Message(this, QStringLiteral("Application Error"), QString::fromStdString(e.what()), PromptIcon::kError);
  } catch (const std::exception& e) {
    prompter_.Message(this, QStringLiteral("Application Error"), QString::fromStdString(e.what()), PromptIcon::kError);
  }
}

void TfrmGLMain::ConnectControls() {
  connect(btnStart, &QPushButton::clicked, this, [this] { Guarded([this] { btnStartClick(); }); });
  connect(btnStop, &QPushButton::clicked, this, [this] { Guarded([this] { btnStopClick(); }); });
  connect(btnQrPoster, &QPushButton::clicked, this, [this] { Guarded([this] { btnQrPosterClick(); }); });
  // service_ is still null while the constructor connects this, so spinTime must not change before
  // the service is created.
  connect(spinTime, &QSpinBox::valueChanged, this, [this](int seconds) { service_->console().SetRefreshRate(seconds); });
  connect(dblcboMeet_[0], &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { Meet1Changed(); }); });
  // Remembered team settings.
  connect(EditCount, &QLineEdit::textChanged, this, [this](const QString& text) {
    // Without the loading_ test, filling the box in FormShow could write over the stored setting:
    // a stored 5000 is read as 0 and might be replaced by it.
    if (!loading_) settings_.WriteScoresCount(TextAsInt(text));
  });
  connect(EditAA, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (!loading_) settings_.WriteScoresAA(TextAsInt(text));
  });
  ConnectSelections();
  ConnectComposition();
}

void TfrmGLMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt can send a show event each time the window reappears; loading happens only on the first.
  if (shown_) return;
  shown_ = true;
  // Each step has its own Guarded, so a failed load does not keep the run choices from being
  // applied.
  Guarded([this] { FormShow(); });
  Guarded([this] { ApplyRunChoices(); });
  // Queued, so the show handling is finished before the port is opened; the inner Guarded is
  // needed because the call runs after this function has returned.
  if (options_.start) QMetaObject::invokeMethod(this, [this] { Guarded([this] { btnStartClick(); }); }, Qt::QueuedConnection);
}

void TfrmGLMain::FormShow() {
  {
    // The rollback ends with this block, also on an exception, so LoadSelections runs with
    // loading_ back at its earlier value.
    const QScopedValueRollback<bool> loading(loading_, true);
    const TeamSettings team = settings_.ReadTeam();
    EditCount->setText(QString::number(team.scores_count));
    EditAA->setText(QString::number(team.scores_aa));
    rgrpDesignate->SetItemIndex(team.designate);
    // Teams designated by all-around scores use no team ID column.
    rgrpTeam->SetItemIndex(team.designate == 2 ? 3 : team.team_id);
    EditPlaces->setText(QStringLiteral("0"));
    EditPort->setText(QString::number(options_.port.value_or(80)));
    for (QSpinBox* pct : EditPct_) pct->setValue(100);
  }
  LoadSelections();
}

// The meets, each picker on the meet the scoring program used last.
void TfrmGLMain::LoadMeets() {
  auto meets = db_->Query("select MeetID, Name from Meets order by MeetID");
  // The rows are copied out because the result is walked once but fills four pickers.
  std::vector<std::pair<int, QString>> rows;
  while (meets->Next()) rows.emplace_back(static_cast<int>(meets->GetInt(0)), QString::fromStdString(meets->GetText(1)));
  // Stays empty when Host has no row or a null LastMeet; the pickers then keep what addItem
  // selected, the first meet.
  std::optional<int> last_meet;
  auto host = db_->Query("select LastMeet from Host");
  if (host->Next() && !host->IsNull(0)) last_meet = static_cast<int>(host->GetInt(0));
  for (QComboBox* picker : dblcboMeet_) {
    picker->clear();
    for (const auto& [id, name] : rows) picker->addItem(name, id);
    // findData gives -1 for a meet that is not in the list, which leaves the picker without a
    // selection.
    if (last_meet) picker->setCurrentIndex(picker->findData(*last_meet));
  }
}

void TfrmGLMain::closeEvent(QCloseEvent* event) {
  FormClose();
  QMainWindow::closeEvent(event);
}

void TfrmGLMain::FormClose() {
  service_->Stop();
  ShowPoolStatus();
  // Stays set after the close, so later text changes in EditCount and EditAA are not stored.
  loading_ = true;
}

}  // namespace galvora::console
