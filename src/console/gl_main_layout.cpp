// The operator window's controls: captions, ranges, start values and layout.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include "console/checked_combo.h"
#include "console/gl_main.h"
#include "console/queue_list.h"
#include "console/radio_group.h"

namespace galvora::console {

namespace {

// The port box: empty (while typing) or a number from 1 to 65535, no leading zero.
class PortValidator : public QValidator {
 public:
  using QValidator::QValidator;
  // Invalid refuses the keystroke, while Intermediate lets the operator clear the box and type
  // anew. "80" is accepted; "080", "0" and "65536" are refused.
  State validate(QString& input, int&) const override {
    if (input.isEmpty()) return Intermediate;
    if (input.size() > 5 || input.front() == QLatin1Char('0')) return Invalid;
    // QChar::isDigit is also true for digits of other scripts. Their codes lie above '9', so the
    // second test leaves only 0 to 9.
    for (const QChar c : input)
      if (!c.isDigit() || c.unicode() > '9') return Invalid;
    // At most five digits get this far, so the largest number is 99999 and toInt cannot overflow.
    // With no leading zero the smallest is 1.
    return input.toInt() <= 65535 ? Acceptable : Invalid;
  }
};

// Returns the widget under its own type, so creating, naming and assigning fit in one expression.
// The name is copied into a QString, which is why a short-lived buffer will do.
template <typename W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLabel* Label(const QString& text, const char* name, QWidget* parent) {
  return Named(new QLabel(text, parent), name);
}

// A box for a whole number of up to the given count of digits. It may be left blank; ValidateMeets
// writes 0 into blank boxes before a page is added.
QLineEdit* DigitsEdit(const char* name, int digits, QWidget* parent) {
  auto* edit = Named(new QLineEdit(parent), name);
  // For 3 digits this gives \d?\d?\d?, which matches anything from empty text to three digits, so
  // partly typed input is acceptable at each step.
  const QString pattern = QStringLiteral("\\d?").repeated(digits);
  // setValidator does not take ownership; naming the box as the parent makes the validator go away
  // with it.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
  edit->setMaxLength(digits);
  // Room for one digit more than allowed, plus 14 pixels for the frame and margins. With a zero 7
  // pixels wide, 3 digits give 4 * 7 + 14 = 42.
  edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0")) * (digits + 1) + 14);
  return edit;
}

QSpinBox* Spin(const char* name, int low, int high, int start, QWidget* parent) {
  auto* spin = Named(new QSpinBox(parent), name);
  // The range has to come first: a new QSpinBox runs from 0 to 99, so a start value of 100 set
  // before it would be cut to 99.
  spin->setRange(low, high);
  spin->setValue(start);
  return spin;
}

}  // namespace

// Creates the window's controls and their start values; ConnectComposition and the methods that
// read the controls depend on it having run. Widgets have a parent in the window, so Qt deletes
// them with it. The initial enabled states come last, once all the widgets they touch exist.
void TfrmGLMain::BuildControls() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("mnuFile"));
  QAction* open_queue = file->addAction(QStringLiteral("&Open Queue..."));
  open_queue->setObjectName(QStringLiteral("mnuOpenQueue"));
  connect(open_queue, &QAction::triggered, this, [this] { Guarded([this] { mnuOpenQueueClick(); }); });
  QAction* save_queue = file->addAction(QStringLiteral("&Save Queue..."));
  save_queue->setObjectName(QStringLiteral("mnuSaveQueue"));
  connect(save_queue, &QAction::triggered, this, [this] { Guarded([this] { mnuSaveQueueClick(); }); });
  file->addSeparator();
  QAction* exit = file->addAction(QStringLiteral("E&xit"));
  exit->setObjectName(QStringLiteral("mnuExit"));
  // Goes through QWidget::close, so leaving by the menu raises the same close event as the
  // window's own close button.
  connect(exit, &QAction::triggered, this, &QWidget::close);

  // Queue edits can be taken back and made again.
  undo_stack_ = new QUndoStack(this);
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("mnuEdit"));
  // The stack keeps this action up to date: it is enabled only while there is something to undo,
  // and the command's text is put after the prefix.
  QAction* undo = undo_stack_->createUndoAction(edit, QStringLiteral("&Undo"));
  undo->setObjectName(QStringLiteral("mnuUndo"));
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  edit->addAction(undo);
  QAction* redo = undo_stack_->createRedoAction(edit, QStringLiteral("&Redo"));
  redo->setObjectName(QStringLiteral("mnuRedo"));
  redo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addAction(redo);

  // Three columns side by side, so the window fits a 1366x768 laptop screen with a taskbar; on
  // a smaller screen the whole client area scrolls, so every control stays reachable.
  auto* scroll = Named(new QScrollArea(this), "scrollMain");
  // Lets the panel grow with the window. Without it the panel would keep its own size and the
  // column stretches would have no spare room to share.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  setCentralWidget(scroll);
  statusBar()->setObjectName(QStringLiteral("statusBar"));  // notices that need no answer
  auto* central = Named(new QWidget(scroll), "pnlMain");
  scroll->setWidget(central);
  auto* columns = new QHBoxLayout(central);

  // Left: what a page shows.
  auto* left = new QVBoxLayout;
  // The columns have stretches 3, 2 and 3, so where minimum widths allow, the queue gets as much
  // room as the page settings and the middle gets two thirds of that.
  columns->addLayout(left, 3);

  auto* meets = Named(new QGroupBox(QStringLiteral("Meets"), central), "grpMeets");
  auto* meet_grid = new QGridLayout(meets);
  // Arrays count from 0, captions and object names from 1: m = 2 is "Meet #3", stored in
  // dblcboMeet_[2] and named dblcboMeet3.
  for (int m = 0; m < 4; ++m) {
    const QString caption = QStringLiteral("Meet #%1").arg(m + 1);
    // Kept in a local so that the pointer from constData() stays valid while Named reads it.
    const QByteArray combo = QStringLiteral("dblcboMeet%1").arg(m + 1).toLatin1();
    const QByteArray pct = QStringLiteral("EditPct%1").arg(m + 1).toLatin1();
    // The first meet is part of every page, so it gets a plain label. No check box is made for it,
    // and code that reads chkMeet_ must handle index 0 separately.
    if (m == 0) {
      meet_grid->addWidget(Label(caption, "lblMeet1", meets), m, 0);
    } else {
      const QByteArray check = QStringLiteral("chkMeet%1").arg(m + 1).toLatin1();
      chkMeet_[m] = Named(new QCheckBox(caption, meets), check.constData());
      meet_grid->addWidget(chkMeet_[m], m, 0);
    }
    dblcboMeet_[m] = Named(new QComboBox(meets), combo.constData());
    // The width hint comes from the 28 characters set below, not from the longest meet name, so a
    // long name cannot widen the whole column.
    dblcboMeet_[m]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    dblcboMeet_[m]->setMinimumContentsLength(28);
    meet_grid->addWidget(dblcboMeet_[m], m, 1);
    // Starts at full weight. The value goes unchanged into the meet's weight_percent when a page
    // is built.
    EditPct_[m] = Spin(pct.constData(), 1, 100, 100, meets);
    EditPct_[m]->setSuffix(QStringLiteral(" %"));
    meet_grid->addWidget(EditPct_[m], m, 2);
  }
  meet_grid->setColumnStretch(1, 1);
  left->addWidget(meets);

  auto* page = Named(new QGroupBox(QStringLiteral("Page"), central), "grpPage");
  auto* page_grid = new QGridLayout(page);
  int row = 0;
  // Captures the row counter by reference and advances it, so calls stack downwards. Rows with
  // several widgets are placed by hand further down and must advance the same counter themselves,
  // or the next row would land on top of them.
  auto add_row = [&](QLabel* label, QWidget* field) {
    page_grid->addWidget(label, row, 0);
    page_grid->addWidget(field, row, 1, 1, 3);
    ++row;
  };
  dblcboEvents = Named(new QComboBox(page), "dblcboEvents");
  add_row(Label(QStringLiteral("Event Group:"), "lblEventGroup", page), dblcboEvents);
  cboEvents = Named(new QComboBox(page), "cboEvents");
  add_row(Label(QStringLiteral("Event:"), "lblEvent", page), cboEvents);
  chkcboSession = Named(new TKLVcxCheckedCombo(page), "chkcboSession");
  add_row(Label(QStringLiteral("Session:"), "lblSession", page), chkcboSession);
  chkcboLevels = Named(new TKLVcxCheckedCombo(page), "chkcboLevels");
  // Held in a member, unlike the session and age labels, so that other methods can reach it.
  lblLevel = Label(QStringLiteral("Level:"), "lblLevel", page);
  add_row(lblLevel, chkcboLevels);
  chkcboAges = Named(new TKLVcxCheckedCombo(page), "chkcboAges");
  add_row(Label(QStringLiteral("Age Group:"), "lblAges", page), chkcboAges);
  chkcboGyms = Named(new TKLVcxCheckedCombo(page), "chkcboGyms");
  lblGym = Label(QStringLiteral("Gym:"), "lblGym", page);
  add_row(lblGym, chkcboGyms);
  EditSuffix = Named(new QLineEdit(page), "EditSuffix");
  // Also cuts pasted text, so the suffix read for a page has at most 18 characters.
  EditSuffix->setMaxLength(18);
  add_row(Label(QStringLiteral("Tab Suffix:"), "lblSuffix", page), EditSuffix);
  EditPlaces = DigitsEdit("EditPlaces", 3, page);
  page_grid->addWidget(Label(QStringLiteral("Places to show:"), "lblPlaces", page), row, 0);
  page_grid->addWidget(EditPlaces, row, 1);
  page_grid->addWidget(Label(QStringLiteral("(0 for all)"), "lblPlacesAll", page), row, 2);
  ++row;
  chkNCAA = Named(new QCheckBox(QStringLiteral("NCAA Mode"), page), "chkNCAA");
  chkNCAA->setToolTip(QStringLiteral("NCAA Mode only counts scores for gymnasts whose event flags are checked"));
  chkFACannot = Named(new QCheckBox(QStringLiteral("FA's can't take a place"), page), "chkFACannot");
  chk2Attempt = Named(new QCheckBox(QStringLiteral("Only 2 attempts"), page), "chk2Attempt");
  chkIncExhib = Named(new QCheckBox(QStringLiteral("Inc exhib athletes?"), page), "chkIncExhib");
  // Checked here but disabled at the end of this method. ReadSelections looks at the check and not
  // at the enabled state, so a page added from a fresh window includes exhibition athletes.
  chkIncExhib->setChecked(true);
  // The grid has four columns; two check boxes share a row by spanning two each.
  page_grid->addWidget(chkNCAA, row, 0, 1, 2);
  page_grid->addWidget(chkFACannot, row, 2, 1, 2);
  ++row;
  page_grid->addWidget(chk2Attempt, row, 0, 1, 2);
  page_grid->addWidget(chkIncExhib, row, 2, 1, 2);
  ++row;
  chkShowGroup = Named(new QCheckBox(QStringLiteral("Show group in tab"), page), "chkShowGroup");
  chkShowGym = Named(new QCheckBox(QStringLiteral("Show gym on rotations"), page), "chkShowGym");
  chkBySquad = Named(new QCheckBox(QStringLiteral("List by squad"), page), "chkBySquad");
  page_grid->addWidget(chkShowGroup, row, 0, 1, 2);
  page_grid->addWidget(chkShowGym, row, 2, 1, 2);
  ++row;
  page_grid->addWidget(chkBySquad, row, 0, 1, 2);
  // The last column takes the spare width, which keeps the narrow places box and its "(0 for all)"
  // hint next to each other.
  page_grid->setColumnStretch(3, 1);
  left->addWidget(page);
  // Takes the spare height, so the boxes above keep their natural size instead of being pulled
  // apart.
  left->addStretch(1);

  // Middle: team pages and the web service.
  auto* middle = new QVBoxLayout;
  columns->addLayout(middle, 2);

  auto* team = Named(new QGroupBox(QStringLiteral("Teams"), central), "grpTeams");
  auto* team_grid = new QGridLayout(team);
  // The button order is a contract: ReadSelections casts the index straight to
  // queue::TeamDesignation, so a reordered caption would select a different meaning.
  rgrpDesignate = Named(new TRadioGroup(QStringLiteral("Designate Teams"),
                                        {QStringLiteral("by Gym"), QStringLiteral("by ID"), QStringLiteral("by AA")}, 1, team),
                        "rgrpDesignate");
  rgrpDesignate->SetItemIndex(0);
  rgrpTeam = Named(new TRadioGroup(QStringLiteral("Team ID to use"),
                                   {QStringLiteral("Team1"), QStringLiteral("Team2"), QStringLiteral("Team3"),
                                    QStringLiteral("None")},
                                   2, team),
                   "rgrpTeam");
  // Index 3 is "None", so a fresh window picks no team ID column. As with the group above, the
  // position is what gets cast to the enum.
  rgrpTeam->SetItemIndex(3);
  team_grid->addWidget(rgrpDesignate, 0, 0, 3, 1);
  team_grid->addWidget(rgrpTeam, 0, 1, 3, 2);
  lblSpecific = Label(QStringLiteral("Specific"), "lblSpecific", team);
  lblTeamID = Label(QStringLiteral("ID to use:"), "lblTeamID", team);
  chkcboTeamID = Named(new TKLVcxCheckedCombo(team), "chkcboTeamID");
  // Two labels stacked without spacing read as one two-line caption beside the ID list.
  auto* specific = new QVBoxLayout;
  specific->setSpacing(0);
  specific->addWidget(lblSpecific);
  specific->addWidget(lblTeamID);
  team_grid->addLayout(specific, 3, 0);
  team_grid->addWidget(chkcboTeamID, 3, 1, 1, 2);
  lblCount = Label(QStringLiteral("# Scores to count:"), "lblCount", team);
  EditCount = DigitsEdit("EditCount", 3, team);
  lblCountAll = Label(QStringLiteral("(0 for all)"), "lblCountAll", team);
  team_grid->addWidget(lblCount, 4, 0);
  team_grid->addWidget(EditCount, 4, 1);
  team_grid->addWidget(lblCountAll, 4, 2);
  // Two digits, so at most 99, where the places and score counts allow three.
  EditAA = DigitsEdit("EditAA", 2, team);
  lblAA = Label(QStringLiteral("(0 = all)"), "lblAA", team);
  team_grid->addWidget(EditAA, 5, 1);
  team_grid->addWidget(lblAA, 5, 2);
  chkShowGymnasts = Named(new QCheckBox(QStringLiteral("Show gymnasts"), team), "chkShowGymnasts");
  team_grid->addWidget(chkShowGymnasts, 6, 0, 1, 3);
  team_grid->setColumnStretch(2, 1);
  middle->addWidget(team);
  auto* server = Named(new QGroupBox(QStringLiteral("Web Server"), central), "grpServer");
  auto* server_grid = new QGridLayout(server);
  // Starts with a port the validator accepts. The operator can clear the box, so code that reads
  // it may meet empty text.
  EditPort = Named(new QLineEdit(QStringLiteral("80"), server), "EditPort");
  EditPort->setValidator(new PortValidator(EditPort));
  EditPort->setMaxLength(5);
  // Sized for six zeros although five digits is the limit, which leaves room for the cursor.
  EditPort->setFixedWidth(EditPort->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 14);
  server_grid->addWidget(Label(QStringLiteral("Server Port:"), "lblPort", server), 0, 0);
  server_grid->addWidget(EditPort, 0, 1);
  server_grid->addWidget(Label(QStringLiteral("(80)"), "lblPort80", server), 0, 2);
  // Starts at its lower limit, so the operator can only lengthen the interval, up to 99 seconds.
  spinTime = Spin("spinTime", 5, 99, 5, server);
  server_grid->addWidget(Label(QStringLiteral("Auto refresh:"), "lblRefresh", server), 1, 0);
  server_grid->addWidget(spinTime, 1, 1);
  server_grid->addWidget(Label(QStringLiteral("secs"), "lblSecs", server), 1, 2);
  btnStart = Named(new QPushButton(QStringLiteral("Start"), server), "btnStart");
  btnStop = Named(new QPushButton(QStringLiteral("Stop"), server), "btnStop");
  // Nothing is being served in a new window, so stopping is not offered yet; the poster button
  // below starts disabled too.
  btnStop->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnStart);
  buttons->addWidget(btnStop);
  server_grid->addLayout(buttons, 2, 0, 1, 3);
  // While serving: the addresses phones use, and the poster that carries them as a QR code.
  lblAddresses = Label(QString(), "lblAddresses", server);
  // Lets the operator mark an address with the mouse and copy it.
  lblAddresses->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Long text wraps onto more lines instead of widening the middle column.
  lblAddresses->setWordWrap(true);
  lblAddresses->setVisible(false);  // shown while serving
  server_grid->addWidget(lblAddresses, 3, 0, 1, 3);
  btnQrPoster = Named(new QPushButton(QStringLiteral("QR &Poster"), server), "btnQrPoster");
  btnQrPoster->setToolTip(QStringLiteral("Open the printable poster with the spectators' address as a QR code"));
  btnQrPoster->setEnabled(false);
  server_grid->addWidget(btnQrPoster, 4, 0, 1, 2);
  server_grid->setColumnStretch(2, 1);
  middle->addWidget(server);

  auto* status = Named(new QGroupBox(QStringLiteral("Server Status"), central), "grpServerStatus");
  auto* status_layout = new QVBoxLayout(status);
  Label8 = Label(QStringLiteral("Clients: 0"), "Label8", status);
  Label9 = Label(QStringLiteral("# in Pool: 0"), "Label9", status);
  Label10 = Label(QStringLiteral("Avail in Pool: 0"), "Label10", status);
  status_layout->addWidget(Label8);
  status_layout->addWidget(Label9);
  status_layout->addWidget(Label10);
  // Only a starting text; no connection is tested here.
  lblDatabase = Label(QStringLiteral("Database: connected"), "lblDatabase", status);
  status_layout->addWidget(lblDatabase);
  middle->addWidget(status);
  middle->addStretch(1);

  // Right: the page queue.
  auto* right = new QVBoxLayout;
  columns->addLayout(right, 3);

  auto* pages = Named(new QGroupBox(QStringLiteral("Page Queue"), central), "grpQueue");
  auto* queue_layout = new QGridLayout(pages);
  lstQueue = Named(new TQueueList(pages), "lstQueue");
  lstQueue->setMinimumWidth(320);
  // The list spans rows 0 to 3, beside the two arrow buttons in rows 0 and 1 of the next column.
  queue_layout->addWidget(lstQueue, 0, 0, 4, 1);
  sbtnUp = Named(new QToolButton(pages), "sbtnUp");
  sbtnUp->setArrowType(Qt::UpArrow);
  sbtnUp->setToolTip(QStringLiteral("Move the page up"));
  sbtnDown = Named(new QToolButton(pages), "sbtnDown");
  sbtnDown->setArrowType(Qt::DownArrow);
  sbtnDown->setToolTip(QStringLiteral("Move the page down"));
  queue_layout->addWidget(sbtnUp, 0, 1);
  queue_layout->addWidget(sbtnDown, 1, 1);
  // Row 2 is empty and takes the spare height, which holds both arrow buttons at the top next to
  // the list.
  queue_layout->setRowStretch(2, 1);
  btnAdd = Named(new QPushButton(QStringLiteral("&Add"), pages), "btnAdd");
  btnAddEvent = Named(new QPushButton(QStringLiteral("Add Each E&vent"), pages), "btnAddEvent");
  btnRemove = Named(new QPushButton(QStringLiteral("&Remove"), pages), "btnRemove");
  auto* queue_buttons = new QHBoxLayout;
  queue_buttons->addWidget(btnAdd);
  queue_buttons->addWidget(btnAddEvent);
  queue_buttons->addWidget(btnRemove);
  queue_buttons->addStretch(1);
  // Placed in row 4, below the list, and across both columns so the buttons are not squeezed into
  // the list's width.
  queue_layout->addLayout(queue_buttons, 4, 0, 1, 2);
  // No stretch follows in this column, so the queue box fills the full height of the window.
  right->addWidget(pages, 1);

  // Enabled states of a fresh window; the selections' own rules change them later.
  for (int m = 1; m < 4; ++m) {
    // Begins at 1, leaving the first meet's picker and weight usable from the start.
    dblcboMeet_[m]->setEnabled(false);
    EditPct_[m]->setEnabled(false);
  }
  sbtnUp->setEnabled(false);
  sbtnDown->setEnabled(false);
  // Only the check box of Meet #2 stays enabled, so in a fresh window a second meet has to come
  // before a third or fourth.
  chkMeet_[2]->setEnabled(false);
  chkMeet_[3]->setEnabled(false);
  // The list type is spelled out because the pointers are of different widget classes and no
  // common type could be deduced. Disabling does not clear anything: ReadSelections still reads
  // these controls with the start values given above.
  for (QWidget* widget : std::initializer_list<QWidget*>{rgrpTeam, rgrpDesignate, chkcboTeamID, lblSpecific, lblTeamID,
                                                         EditAA, lblAA, EditCount, lblCount, lblCountAll, chkIncExhib})
    widget->setEnabled(false);
}

}  // namespace galvora::console
