/*
 * Lets the operator find a database server and hands back the address picked. The first showing
 * starts a local scan by itself, and a button adds the servers of the network. Both searches pass
 * their results to one place that drops duplicates, selects a first entry and opens the OK button,
 * which stays disabled while the list is empty. The searches run in the window's own thread, so
 * the dialog does not react until they return. The search itself belongs to the discovery object
 * given to the dialog, which must outlive it.
 */
#include "console/locate_server_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace galvora::console {

namespace {

// The busy cursor while it lives, also when an error ends the work early.
struct BusyCursor {
  // Qt stacks override cursors, so each one set needs exactly one restore; the destructor sees to
  // that on every way out.
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The widgets have the dialog as parent and are deleted with it.
TfrmFindNXServer::TfrmFindNXServer(ServerDiscovery& discovery, QWidget* parent)
    : QDialog(parent), discovery_(discovery) {
  setObjectName(QStringLiteral("frmFindNXServer"));
  setWindowTitle(QStringLiteral("Locate Server"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Locate Server"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  header->addWidget(title, 1);
  sbtnHelp = new QToolButton(this);
  sbtnHelp->setObjectName(QStringLiteral("sbtnHelp"));
  sbtnHelp->setText(QStringLiteral("Help"));
  sbtnHelp->setToolTip(QStringLiteral("Help"));
  header->addWidget(sbtnHelp);
  layout->addLayout(header);
  auto* text = new QLabel(
      QStringLiteral("Click Scan to begin searching for any available servers.  Once located, select the server on "
                     "the list and click OK."),
      this);
  text->setWordWrap(true);
  layout->addWidget(text);
  layout->addWidget(new QLabel(QStringLiteral("Available Servers"), this));
  lstServers = new QListWidget(this);
  lstServers->setObjectName(QStringLiteral("lstServers"));
  layout->addWidget(lstServers, 1);
  auto* buttons = new QHBoxLayout;
  btnScan = new QPushButton(QStringLiteral("Scan"), this);
  btnScan->setObjectName(QStringLiteral("btnScan"));
  // A dialog's push buttons are auto-default unless told otherwise, and Enter would press
  // whichever of them has the focus. With this off here and on the other two, Enter is left to OK.
  btnScan->setAutoDefault(false);
  btnSearchNetwork = new QPushButton(QStringLiteral("Search local network"), this);
  btnSearchNetwork->setObjectName(QStringLiteral("btnSearchNetwork"));
  btnSearchNetwork->setAutoDefault(false);
  btnOK = new QPushButton(QStringLiteral("&OK"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  // Opened by Append once the list has an entry.
  btnOK->setEnabled(false);
  btnCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnScan);
  buttons->addWidget(btnSearchNetwork);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  resize(420, 320);

  connect(btnScan, &QPushButton::clicked, this, &TfrmFindNXServer::Scan);
  connect(btnSearchNetwork, &QPushButton::clicked, this, &TfrmFindNXServer::SearchNetwork);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(lstServers, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
  connect(sbtnHelp, &QToolButton::clicked, this, [this] {
    QMessageBox::information(this, QStringLiteral("Locate Server"),
                             QStringLiteral("Scan looks for a PostgreSQL server on this machine. \"Search local "
                                            "network\" also asks the other machines of this computer's own "
                                            "networks (port 5432, for at most two seconds)."));
  });
}

// A dialog can be shown more than once, so the flag limits the automatic scan to the first time
// and later showings keep the list as it was.
void TfrmFindNXServer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (scanned_) return;
  scanned_ = true;
  QTimer::singleShot(0, this, &TfrmFindNXServer::Scan);  // once the dialog is on screen
}

// Starts afresh: the list is emptied and OK locked before the search, so an entry from an earlier
// scan cannot be accepted if nothing is found now.
void TfrmFindNXServer::Scan() {
  scanned_ = true;
  BusyCursor busy;
  lstServers->clear();
  btnOK->setEnabled(false);
  Append(discovery_.FindLocal());
}

// Unlike Scan, keeps what is already listed and adds to it, with a limit of 2000 milliseconds for
// the search.
void TfrmFindNXServer::SearchNetwork() {
  BusyCursor busy;
  Append(discovery_.SearchNetwork(std::chrono::milliseconds(2000)));
}

// Entries are compared as whole texts, so a server found by both searches appears once as long as
// its text is the same.
void TfrmFindNXServer::Append(const QStringList& entries) {
  for (const QString& entry : entries)
    if (lstServers->findItems(entry, Qt::MatchExactly).isEmpty()) lstServers->addItem(entry);
  if (lstServers->count() > 0) {
    // A choice already made is kept; the first row is selected only when there is none, as after a
    // scan has cleared the list.
    if (!lstServers->currentItem()) lstServers->setCurrentRow(0);
    btnOK->setEnabled(true);
  }
}

// An entry may carry a name before the address: in "Office@host1" the sign is at index 6 and the
// text from 7 on, "host1", is returned. Text without the sign is returned whole, and with no
// current row the result is empty.
QString TfrmFindNXServer::SelectedServerAddress() const {
  const QListWidgetItem* item = lstServers->currentItem();
  if (!item) return {};
  const QString text = item->text();
  const qsizetype at = text.indexOf(u'@');
  return at < 0 ? text : text.mid(at + 1);
}

// Cancelling gives nullopt, which callers can tell apart from an accepted address.
std::optional<QString> LocateServerWithDialog(QWidget* parent) {
  // Declared before the dialog so that it is destroyed after it, because the dialog searches
  // through it.
  TcpDiscovery discovery;
  TfrmFindNXServer dialog(discovery, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.SelectedServerAddress();
}

}  // namespace galvora::console
