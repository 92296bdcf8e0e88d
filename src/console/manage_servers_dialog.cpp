/*
 * Edits a list of server registrations held in memory, one record at a time, in a form below a
 * grid, and writes the whole list to the registry after each save, deletion or demo addition. A
 * state of browse, edit or insert steers it: operator input leaves browse through StartEditing,
 * and saving, cancelling or deleting returns to it. The grid, the form and current_ share one
 * index into the sorted list, and filling_ is set while code fills the widgets so that their
 * signals are not taken for the operator's. ChooseServerWithDialog runs the dialog and stores the
 * chosen name as the current server only when it was accepted.
 */
#include "console/manage_servers_dialog.h"

#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "console/locate_server_dialog.h"

namespace galvora::console {

namespace {

// Each part allows 0 to 255: 250-255, 200-249, or up to three digits starting with 0 or 1. As a
// validator it refuses "256" while typing but lets an unfinished "10.0." stand, so SaveRecord and
// CheckLeftIP still test the full address.
const char kIpPattern[] =
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\."
    "(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";

QToolButton* ToolButton(const char* name, const QString& text, const QString& hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QLatin1String(name));
  button->setText(text);
  button->setToolTip(hint);
  return button;
}

QLineEdit* Edit(const char* name, int max_length, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  // The limit also cuts text set by code, not only what is typed.
  edit->setMaxLength(max_length);
  return edit;
}

}  // namespace

// The buttons must exist before UpdateButtons touches them. The list is not read here but on the
// first show, so until then the grid is empty.
TfrmRegisteredServers::TfrmRegisteredServers(ServerRegistry& registry, Prompter& prompter, QuestionPrompter& questions,
                                             ManageServersOptions options, QWidget* parent)
    : QDialog(parent), registry_(registry), prompter_(prompter), questions_(questions), options_(std::move(options)) {
  setObjectName(QStringLiteral("frmRegisteredServers"));
  setWindowTitle(QStringLiteral("Manage Servers"));
  setModal(true);
  BuildControls();
  UpdateButtons();
}

// Creates the widgets first and connects them last, since the connections and shortcuts use the
// pointers set here. The dialog, as parent, owns the widgets.
void TfrmRegisteredServers::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(QStringLiteral("Manage Servers"), this);
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  title->setFont(bold);
  header->addWidget(title, 1);
  sbtnNew = ToolButton("sbtnNew", QStringLiteral("New"), QStringLiteral("New Record"), this);
  sbtnDelete = ToolButton("sbtnDelete", QStringLiteral("Delete"), QStringLiteral("Delete Record"), this);
  sbtnSave = ToolButton("sbtnSave", QStringLiteral("Save"), QStringLiteral("Save Changes"), this);
  sbtnCancel = ToolButton("sbtnCancel", QStringLiteral("Cancel"), QStringLiteral("Cancel Changes"), this);
  sbtnHelp = ToolButton("sbtnHelp", QStringLiteral("Help"), QStringLiteral("Help"), this);
  for (QToolButton* button : {sbtnNew, sbtnDelete, sbtnSave, sbtnCancel, sbtnHelp}) header->addWidget(button);
  layout->addLayout(header);

  layout->addWidget(new QLabel(QStringLiteral("Registered Servers:"), this));
  grdServers = new QTableWidget(0, 2, this);
  grdServers->setObjectName(QStringLiteral("grdServers"));
  grdServers->setHorizontalHeaderLabels({QStringLiteral("Server Name"), QStringLiteral("Location")});
  grdServers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grdServers->setSelectionBehavior(QAbstractItemView::SelectRows);
  grdServers->setSelectionMode(QAbstractItemView::SingleSelection);
  // Grid row numbers serve directly as indexes into records_, so the grid must not reorder rows by
  // itself. SortByName orders the records instead.
  grdServers->setSortingEnabled(false);
  grdServers->horizontalHeader()->setSectionsMovable(false);
  grdServers->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
  grdServers->verticalHeader()->setVisible(false);
  layout->addWidget(grdServers, 1);

  auto* form = new QFormLayout;
  EditName = Edit("EditName", 80, this);
  EditIP = Edit("EditIP", 15, this);
  EditIP->setValidator(new QRegularExpressionValidator(QRegularExpression(QLatin1String(kIpPattern)), EditIP));
  // Lets eventFilter see when the focus leaves this field.
  EditIP->installEventFilter(this);
  EditHost = Edit("EditHost", 80, this);
  EditHost->setPlaceholderText(QStringLiteral("host name, or a socket folder such as /var/run/postgresql"));
  dbcboLocation = new QComboBox(this);
  dbcboLocation->setObjectName(QStringLiteral("dbcboLocation"));
  // The blank entry must stay first: ShowRecord falls back to index 0 for a location that is not
  // in this list.
  dbcboLocation->addItems({QString(), QStringLiteral("LAN / WAN"), QStringLiteral("Local PC"), QStringLiteral("Remote")});
  EditPort = Edit("EditPort", 5, this);
  EditPort->setValidator(new QIntValidator(1, 65535, EditPort));
  EditPort->setPlaceholderText(QString::number(kDefaultPgPort));
  EditDatabase = Edit("EditDatabase", 63, this);
  EditDatabase->setPlaceholderText(QLatin1String(kDefaultDatabase));
  EditFile = Edit("EditFile", 1024, this);
  EditFile->setPlaceholderText(QStringLiteral("a scoring file opened without a server"));
  btnFile = new QPushButton(QStringLiteral("&Browse..."), this);
  btnFile->setObjectName(QStringLiteral("btnFile"));
  // Without autoDefault a focused button does not become the dialog's default, so Enter keeps
  // meaning btnOK.
  btnFile->setAutoDefault(false);
  auto* file_row = new QHBoxLayout;
  file_row->addWidget(EditFile, 1);
  file_row->addWidget(btnFile);
  form->addRow(QStringLiteral("Server Name:"), EditName);
  form->addRow(QStringLiteral("IP Address:"), EditIP);
  form->addRow(QStringLiteral("Hostname:"), EditHost);
  form->addRow(QStringLiteral("Location:"), dbcboLocation);
  form->addRow(QStringLiteral("Port:"), EditPort);
  form->addRow(QStringLiteral("Database:"), EditDatabase);
  form->addRow(QStringLiteral("Scoring File:"), file_row);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout;
  btnDemo = new QPushButton(QStringLiteral("Use the &Demo Meet"), this);
  btnDemo->setObjectName(QStringLiteral("btnDemo"));
  btnDemo->setAutoDefault(false);
  // Hidden until UpdateButtons finds an empty list and a make_demo function.
  btnDemo->setVisible(false);
  btnScan = new QPushButton(QStringLiteral("&Locate New Server(s)"), this);
  btnScan->setObjectName(QStringLiteral("btnScan"));
  btnScan->setAutoDefault(false);
  btnOK = new QPushButton(QStringLiteral("&Connect to Selected Server"), this);
  btnOK->setObjectName(QStringLiteral("btnOK"));
  btnOK->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Ca&ncel"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setAutoDefault(false);
  buttons->addWidget(btnDemo);
  buttons->addWidget(btnScan);
  buttons->addStretch(1);
  buttons->addWidget(btnOK);
  buttons->addWidget(btnCancel);
  layout->addLayout(buttons);
  resize(560, 520);

  connect(sbtnNew, &QToolButton::clicked, this, &TfrmRegisteredServers::NewRecord);
  connect(sbtnDelete, &QToolButton::clicked, this, &TfrmRegisteredServers::DeleteRecord);
  connect(sbtnSave, &QToolButton::clicked, this, [this] { SaveRecord(); });
  connect(sbtnCancel, &QToolButton::clicked, this, &TfrmRegisteredServers::CancelChanges);
  connect(sbtnHelp, &QToolButton::clicked, this, &TfrmRegisteredServers::Help);
  connect(btnScan, &QPushButton::clicked, this, &TfrmRegisteredServers::Locate);
  connect(btnOK, &QPushButton::clicked, this, &TfrmRegisteredServers::Connect);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnDemo, &QPushButton::clicked, this, &TfrmRegisteredServers::AddDemo);
  connect(btnFile, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Scoring File"), EditFile->text(),
                                                      QStringLiteral("Scoring files (*.sqlite *.db);;All files (*)"));
    if (file.isEmpty()) return;
    // setText does not emit textEdited, so editing has to be started by hand. It comes first so
    // that the state is set before the field changes.
    StartEditing();
    EditFile->setText(file);
  });
  // Rows set while FillGrid runs are ignored, as is -1, which Qt reports when no cell is current.
  // Otherwise current_ would be changed by the refill itself.
  connect(grdServers, &QTableWidget::currentCellChanged, this, [this](int row) {
    if (filling_ || row < 0) return;
    current_ = row;
    ShowRecord();
  });
  connect(grdServers, &QTableWidget::cellDoubleClicked, this, [this] {
    if (btnOK->isEnabled()) Connect();
  });
  // textEdited fires for typing but not for setText, so showing a record does not start an edit.
  // The combo box's activated signal below is likewise sent only for the operator's choice.
  for (QLineEdit* edit : {EditName, EditIP, EditHost, EditPort, EditDatabase, EditFile})
    connect(edit, &QLineEdit::textEdited, this, [this] { StartEditing(); });
  connect(dbcboLocation, &QComboBox::activated, this, [this] { StartEditing(); });

  // The record keys work anywhere in the dialog, while their button is enabled.
  auto key = [this](const QKeySequence& keys, QAbstractButton* button) {
    auto* shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, button, [button] {
      if (button->isEnabled()) button->click();
    });
  };
  key(QKeySequence(Qt::Key_Insert), sbtnNew);
  key(QKeySequence(Qt::CTRL | Qt::Key_Return), sbtnSave);
  // Qt gives the main Return key and the keypad Enter key different codes, so both are bound.
  key(QKeySequence(Qt::CTRL | Qt::Key_Enter), sbtnSave);
  key(QKeySequence(Qt::CTRL | Qt::Key_Backspace), sbtnCancel);
  key(QKeySequence(Qt::CTRL | Qt::Key_Delete), sbtnDelete);
}

void TfrmRegisteredServers::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Showing the dialog again after hiding it must not reload the list and drop an unfinished edit.
  if (!loaded_) LoadServerList();
}

// Sorts before looking for the server in use, because current_ is a position in the sorted list.
// While loading_ is set, SaveRecord returns true without doing anything.
void TfrmRegisteredServers::LoadServerList() {
  loaded_ = true;
  current_server_name_ = registry_.CurrentServerName();
  loading_ = true;
  records_ = registry_.Read();
  SortByName(records_);
  // Starts at the first record, or -1 for an empty list. The loop moves it to the server in use,
  // ignoring case, so a stored "pool pc" finds "Pool PC".
  current_ = records_.empty() ? -1 : 0;
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].name.compare(current_server_name_.trimmed(), Qt::CaseInsensitive) == 0) {
      current_ = static_cast<int>(i);
      break;
    }
  state_ = State::kBrowse;
  FillGrid();
  ShowRecord();
  loading_ = false;
  UpdateButtons();
}

// Rebuilds the rows from records_ and selects current_. The filling_ flag covers the whole refill
// because changing the row count or the current cell emits currentCellChanged, whose handler would
// overwrite current_.
void TfrmRegisteredServers::FillGrid() {
  filling_ = true;
  grdServers->setRowCount(static_cast<int>(records_.size()));
  for (int row = 0; row < static_cast<int>(records_.size()); ++row) {
    grdServers->setItem(row, 0, new QTableWidgetItem(records_[row].name));
    grdServers->setItem(row, 1, new QTableWidgetItem(records_[row].location));
  }
  if (current_ >= 0) grdServers->setCurrentCell(current_, 0);
  filling_ = false;
}

// Goes through the grid: its signal sets current_ and shows the record, just as a click does. A
// row outside the list is ignored.
void TfrmRegisteredServers::SelectRow(int row) {
  if (row < 0 || row >= static_cast<int>(records_.size())) return;
  grdServers->setCurrentCell(row, 0);
}

// Fills the form from the current record, or with blanks when inserting or when there is none. It
// depends on state_ and current_, so callers set both first.
void TfrmRegisteredServers::ShowRecord() {
  filling_ = true;
  const ServerRegistration empty;
  const ServerRegistration& record =
      state_ == State::kInsert || current_ < 0 ? empty : records_[static_cast<std::size_t>(current_)];
  EditName->setText(record.name);
  EditIP->setText(record.ip);
  EditHost->setText(record.host);
  // findText gives -1 for a location not in the list, which then shows as the blank entry.
  const int location = dbcboLocation->findText(record.location);
  dbcboLocation->setCurrentIndex(location < 0 ? 0 : location);
  EditPort->setText(record.port);
  EditDatabase->setText(record.database);
  EditFile->setText(record.file);
  filling_ = false;
  UpdateButtons();
}

// Does nothing while code fills the form or when an edit is already under way. Typing with no
// record selected starts a new one, otherwise the current one is edited.
void TfrmRegisteredServers::StartEditing() {
  if (filling_ || state_ != State::kBrowse) return;
  if (current_ < 0) {
    state_ = State::kInsert;
    name_before_edit_.clear();
  } else {
    state_ = State::kEdit;
    // Kept so that SaveRecord does not take the record's own name for a duplicate.
    name_before_edit_ = records_[static_cast<std::size_t>(current_)].name;
  }
  UpdateButtons();
}

void TfrmRegisteredServers::NewRecord() {
  // An unfinished record is saved first. If validation refuses it, the form keeps it and no new
  // record is started.
  if (state_ != State::kBrowse && !SaveRecord()) return;
  // Must precede ShowRecord, which blanks the form only in the insert state. current_ stays as it
  // was, so CancelChanges can return to that record.
  state_ = State::kInsert;
  name_before_edit_.clear();
  ShowRecord();
  EditName->setFocus();
}

ServerRegistration TfrmRegisteredServers::EditedRecord() const {
  ServerRegistration record;
  // An edit starts from the stored record, so anything in it that the form does not set is kept.
  if (state_ == State::kEdit) record = records_[static_cast<std::size_t>(current_)];
  record.name = EditName->text().trimmed();
  record.ip = EditIP->text().trimmed();
  record.host = EditHost->text().trimmed();
  record.location = dbcboLocation->currentText();
  record.port = EditPort->text().trimmed();
  record.database = EditDatabase->text().trimmed();
  record.file = EditFile->text().trimmed();
  return record;
}

// Returns true when nothing is left unsaved, which includes the browse state, so callers can go on
// when it succeeds. On false the form and state_ are left as they were for the operator to
// correct.
bool TfrmRegisteredServers::SaveRecord() {
  if (loading_) return true;
  if (state_ == State::kBrowse) return true;
  const ServerRegistration record = EditedRecord();
  // Collects every problem so that one box shows them all, one per line.
  QStringList problems;
  if (record.name.isEmpty()) problems << QStringLiteral("You must enter a name for this server.");
  if (record.file.isEmpty() && record.ip.isEmpty() && record.host.isEmpty())
    problems << QStringLiteral("You must enter an IP Address or Hostname for this server.");
  if (!record.ip.isEmpty() && !IsValidIPAddress(record.ip)) problems << QStringLiteral("Invalid IP Address");
  if (!problems.isEmpty()) {
    ReportProblem(problems.join(u'\n'));
    if (!record.ip.isEmpty() && !IsValidIPAddress(record.ip)) EditIP->setFocus();
    return false;
  }
  // Looks for a duplicate only if the name changed beyond its case: "Pool A" to "pool a" passes
  // without a lookup. An insert has an empty old name, so its name is looked up.
  if (record.name.compare(name_before_edit_.trimmed(), Qt::CaseInsensitive) != 0 &&
      registry_.ServerNameExists(record.name)) {
    prompter_.Message(this, QStringLiteral("Duplicate Warning"),
                      QStringLiteral("A server with that name has already been entered.  Please choose a different name."),
                      PromptIcon::kWarning);
    EditName->setFocus();
    return false;
  }
  if (state_ == State::kEdit)
    records_[static_cast<std::size_t>(current_)] = record;
  else
    records_.push_back(record);
  state_ = State::kBrowse;
  SortByName(records_);
  // Sorting may have moved the record, so its index is found again. Renaming "Alpha" to "Zulu" in
  // a list with "Mike" moves it from 0 to 1.
  const auto found = std::find(records_.begin(), records_.end(), record);
  current_ = static_cast<int>(found - records_.begin());
  SaveServerList();
  return true;
}

// Writes the whole list, then redraws grid and form. Callers must already have sorted records_,
// set current_ to a valid index or -1, and returned state_ to browse.
void TfrmRegisteredServers::SaveServerList() {
  registry_.Write(records_);
  FillGrid();
  ShowRecord();
}

// Reloading the form from records_ is what discards the typing, since edits reach records_ only in
// SaveRecord. After an insert this shows the record that was selected before.
void TfrmRegisteredServers::CancelChanges() {
  state_ = State::kBrowse;
  ShowRecord();
}

void TfrmRegisteredServers::DeleteRecord() {
  if (records_.empty() || current_ < 0) return;
  Question question{QuestionIcon::kQuestion, QStringLiteral("Delete Warning"), QString(),
                    QStringLiteral("Are you sure you want to delete this server?"), QString(), true};
  if (!questions_.Ask(this, question)) return;
  // A confirmed deletion also drops any edit in progress on that record.
  state_ = State::kBrowse;
  records_.erase(records_.begin() + current_);
  // Keeps the same position, or steps back when the last row went: deleting row 2 of 3 gives
  // min(2, 1) = 1, and deleting the only record gives min(0, -1) = -1.
  current_ = std::min(current_, static_cast<int>(records_.size()) - 1);
  SaveServerList();
}

void TfrmRegisteredServers::Connect() {
  // Unsaved input is saved before connecting, which is why the button also works during an insert.
  // SaveRecord leaves current_ on the saved record, so that one is chosen.
  if (state_ != State::kBrowse && !SaveRecord()) return;
  if (current_ < 0) return;
  chosen_name_ = records_[static_cast<std::size_t>(current_)].name;
  // No question is needed when no server was in use or the same one was picked. Otherwise a
  // refusal leaves the dialog open.
  if (current_server_name_.isEmpty() || current_server_name_ == chosen_name_) {
    accept();
    return;
  }
  Question question{QuestionIcon::kQuestion, QStringLiteral("Change Database Warning"), QString(),
                    QStringLiteral("You are currently set to use the Galvora Database located on server \"") +
                        current_server_name_ +
                        QStringLiteral("\" and you have chosen to change to the Galvora Database located on server \"") +
                        chosen_name_ + QStringLiteral("\".\n\nAre you sure you want to change servers?"),
                    QString()};
  if (questions_.Ask(this, question)) accept();
}

void TfrmRegisteredServers::Locate() {
  if (state_ != State::kBrowse && !SaveRecord()) return;
  // A locate function in the options takes the place of the built-in dialog.
  const std::optional<QString> address =
      options_.locate ? options_.locate(this) : LocateServerWithDialog(this);
  if (!address || address->isEmpty()) return;
  // Must come before the fields are set, because it blanks the form. The record then stays an
  // unsaved insert until the operator saves it or connects.
  NewRecord();
  EditName->setText(*address);
  (IsValidIPAddress(*address) ? EditIP : EditHost)->setText(*address);
  dbcboLocation->setCurrentText(QStringLiteral("LAN / WAN"));
}

void TfrmRegisteredServers::AddDemo() {
  if (!options_.make_demo) return;
  // Unlike NewRecord and Locate, this drops an unfinished record instead of saving it, so a
  // refused validation cannot block the demo.
  if (state_ != State::kBrowse) CancelChanges();
  const ServerRegistration demo = options_.make_demo();
  // If the demo is already registered it is only selected, not added a second time.
  if (!registry_.ServerNameExists(demo.name)) records_.push_back(demo);
  SortByName(records_);
  for (std::size_t i = 0; i < records_.size(); ++i)
    if (records_[i].name.compare(demo.name, Qt::CaseInsensitive) == 0) current_ = static_cast<int>(i);
  SaveServerList();
}

// The default port and database are written out in this text, while the placeholders in
// BuildControls come from kDefaultPgPort and kDefaultDatabase. A change to either constant needs
// one here too.
void TfrmRegisteredServers::Help() {
  prompter_.Message(
      this, QStringLiteral("Manage Servers"),
      QStringLiteral(
          "Register each scoring database you use once.\n\n"
          "A PostgreSQL server: its IP address and/or host name (\"localhost\" or a socket folder such as "
          "/var/run/postgresql for this machine), the port (5432 when empty) and the database (\"galvora\" when "
          "empty). Passwords are never stored here: put them in ~/.pgpass.\n\n"
          "A scoring file: choose the file; no server is needed.\n\n"
          "Select a server and click \"Connect to Selected Server\" to use it."),
      PromptIcon::kInformation);
}

// Derives the buttons from state_ and records_, so it has to run after a change to either.
void TfrmRegisteredServers::UpdateButtons() {
  const bool editing = state_ != State::kBrowse;
  sbtnSave->setEnabled(editing);
  sbtnCancel->setEnabled(editing);
  sbtnNew->setEnabled(true);
  btnScan->setEnabled(true);
  // A record being inserted is not in the list yet, so there is nothing to delete.
  sbtnDelete->setEnabled(!records_.empty() && state_ != State::kInsert);
  // With an empty list, Connect is still possible during an insert because it saves the record
  // first.
  btnOK->setEnabled(!records_.empty() || state_ == State::kInsert);
  // Locked while editing, so the operator cannot move current_ to another record under the open
  // form.
  grdServers->setEnabled(!editing);
  btnDemo->setVisible(static_cast<bool>(options_.make_demo) && records_.empty());
}

bool TfrmRegisteredServers::eventFilter(QObject* watched, QEvent* event) {
  if (watched == EditIP && event->type() == QEvent::FocusOut && !reporting_ip_) {
    // Only the operator's leaving the field counts, not a message box or another window taking
    // the focus. The check waits for the event loop: a click that left the field may be the
    // click on Save or Connect, whose own validation then reports the address once.
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !ip_check_pending_) {
      // One check at a time: later focus changes do not queue another until this one has run or
      // ReportProblem has cleared the flag.
      ip_check_pending_ = true;
      QTimer::singleShot(0, this, &TfrmRegisteredServers::CheckLeftIP);
    }
  }
  // The event is only observed, and still goes on to the field.
  return QDialog::eventFilter(watched, event);
}

// If Save was clicked with "10.0." in the field, SaveRecord has already reported it and cleared
// the flag, so this ends at once. It also stays silent when the focus is back in the field or the
// field is empty.
void TfrmRegisteredServers::CheckLeftIP() {
  if (!ip_check_pending_) return;  // reported meanwhile
  ip_check_pending_ = false;
  if (EditIP->hasFocus()) return;
  const QString text = EditIP->text().trimmed();
  if (text.isEmpty() || IsValidIPAddress(text)) return;
  ReportProblem(QStringLiteral("Invalid IP Address"));
  EditIP->setFocus();
}

void TfrmRegisteredServers::ReportProblem(const QString& text) {
  ip_check_pending_ = false;  // one box for one address
  // Set before the box opens, because the box takes the focus from EditIP and eventFilter would
  // otherwise queue another check.
  reporting_ip_ = true;
  prompter_.Message(this, QStringLiteral("Validation Error"), text, PromptIcon::kWarning);
  reporting_ip_ = false;
}

bool ChooseServerWithDialog(QWidget* parent, ServerRegistry& registry, Prompter& prompter,
                            QuestionPrompter& questions, const ManageServersOptions& options) {
  TfrmRegisteredServers dialog(registry, prompter, questions, options, parent);
  // Cancelling leaves the current server as it was, but records saved or deleted in the dialog
  // have already been written and stay so.
  if (dialog.exec() != QDialog::Accepted) return false;
  registry.SetCurrentServerName(dialog.chosen_name());
  return true;
}

}  // namespace galvora::console
