// The operator window's page queue: building a page entry from the selections, adding,
// removing and moving pages, and saving and opening queue files. Every change of the queue
// reaches the web service at once, as one change, and can be undone (Ctrl+Z) and redone
// (Ctrl+Shift+Z).
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "console/checked_combo.h"
#include "console/gl_main.h"
#include "console/queue_list.h"
#include "console/queue_undo.h"
#include "console/radio_group.h"
#include "queue/age_window.h"
#include "queue/entry_description.h"
#include "queue/queue_file.h"

namespace galvora::console {
namespace {

// Pixels added to a measured entry before it becomes the list's scroll width. AppendItems,
// btnRemoveClick and SetQueueEntries must all add it, or the same queue would get a different
// width depending on how it was built.
constexpr int kWidthMargin = 15;

// Empty text or fewer than three numbers gives nullopt, and so does a day the calendar lacks:
// "2011-02-30" scans as three numbers but fails ok(), while "2011-02-28" passes. Text after the
// day is not looked at.
std::optional<std::chrono::year_month_day> ParseIsoDate(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  if (std::sscanf(text.c_str(), "%d-%u-%u", &year, &month, &day) != 3) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  if (!date.ok()) return std::nullopt;
  return date;
}

// std::stoi throws on empty, non-numeric and out-of-range text, and all of these come back as 0. A
// blank Use_Dates therefore reads as "no dates".
int AsInt(const std::string& text) {
  try {
    return std::stoi(text);
  } catch (const std::exception&) {
    return 0;
  }
}

queue::ListSelection SelectionOf(TKLVcxCheckedCombo* combo, std::string_view field) {
  return queue::ListSelection{combo->State(), combo->CheckedValues(field)};
}

}  // namespace

// Copies the controls into one value that queue::BuildQueueItem can work on without the window.
// Throws std::invalid_argument when a checked meet is not found; the Add handlers catch that and
// show its text.
queue::PageSelections TfrmGLMain::ReadSelections() {
  queue::PageSelections s;
  s.event_choice = cboEvents->currentText().toStdString();
  s.event_choice_index = cboEvents->currentIndex();
  s.suffix = EditSuffix->text().toStdString();
  s.show_group = chkShowGroup->isChecked();
  if (const EventGroupInfo* group = CurrentEventGroup()) s.event_group = group->row;
  // Must follow the copy of the row, which would overwrite it. The name is the text on screen,
  // also when no current group was found.
  s.event_group.group = dblcboEvents->currentText().toStdString();

  s.ages = ReadAges();  // before the lists below move the level picker off the current level
  s.levels = SelectionOf(chkcboLevels, "Level");
  s.gyms = SelectionOf(chkcboGyms, "GymID");
  s.sessions = SelectionOf(chkcboSession, "Session");
  const std::string team_column = TeamColumn();
  // The ID list counts only while it is filled from the column the team choice now asks for.
  // Checks made against another column would be IDs of the wrong kind, so they are dropped as
  // kNone.
  if (!team_column.empty() && chkcboTeamID->DataField() == team_column)
    s.team_ids = SelectionOf(chkcboTeamID, team_column);
  else
    s.team_ids = queue::ListSelection{queue::SelectionState::kNone, {}};

  for (int m = 0; m < 4; ++m) {
    queue::MeetChoice& choice = s.meets[static_cast<std::size_t>(m)];
    // Meet #1 has no check box, so the test for m == 0 has to come first: it keeps chkMeet_[0]
    // from being dereferenced.
    choice.checked = m == 0 || chkMeet_[m]->isChecked();
    // An unchecked meet keeps its default values; its picker is not looked up and cannot raise the
    // error below.
    if (!choice.checked) continue;
    const MeetInfo meet = ReadMeet(dblcboMeet_[m]->currentData());
    if (!meet.found) throw std::invalid_argument("Meet #" + std::to_string(m + 1) + " is not in the database");
    choice.meet = meet.row;
    // Set after the row is copied, because that assignment replaces the whole meet including its
    // weight.
    choice.meet.weight_percent = EditPct_[m]->value();
  }

  s.places = EditPlaces->text().toStdString();
  s.scores_to_count = EditCount->text().toStdString();
  s.aa_scores_to_count = EditAA->text().toStdString();
  s.fa_cannot_place = chkFACannot->isChecked();
  s.ncaa = chkNCAA->isChecked();
  s.only_two_attempts = chk2Attempt->isChecked();
  s.include_exhibition = chkIncExhib->isChecked();
  s.show_gymnasts = chkShowGymnasts->isChecked();
  s.show_gym = chkShowGym->isChecked();
  s.by_squad = chkBySquad->isChecked();
  // The cast relies on the enum following the button order: Team1, Team2, Team3, None. The clamp
  // keeps the value within the four buttons, so an index of -1 would become 0, Team1.
  s.team_id_column = static_cast<queue::TeamIdColumn>(std::clamp(rgrpTeam->ItemIndex(), 0, 3));
  s.designate = static_cast<queue::TeamDesignation>(std::clamp(rgrpDesignate->ItemIndex(), 0, 2));
  return s;
}

// The birth-date windows of the checked age groups, in item order.
queue::AgeSelection TfrmGLMain::ReadAges() {
  queue::AgeSelection ages;
  ages.state = chkcboAges->State();
  // With none or all checked the state alone says everything, so no windows are worked out and no
  // lookup or message can occur.
  if (ages.state == queue::SelectionState::kNone || ages.state == queue::SelectionState::kAll) return ages;
  // This is the level the picker stands on at this moment, not the set of checked levels, and it
  // serves for all the age groups in the loop.
  const std::string level = chkcboLevels->CurrentValue("Level");
  const EventGroupInfo* group = CurrentEventGroup();
  const int event_id = group ? group->row.event_id : 0;
  for (int i = 0; i < chkcboAges->Count(); ++i) {
    if (!chkcboAges->IsItemChecked(i)) continue;
    // CurrentValue reads the fields of the located item, so this has to come before the reads
    // below; otherwise they would describe another age group.
    chkcboAges->LocateItem(i);
    queue::AgeGroup age;
    age.use_dates = AsInt(chkcboAges->CurrentValue("Use_Dates")) != 0;
    age.start_date = ParseIsoDate(chkcboAges->CurrentValue("Start_Date"));
    age.end_date = ParseIsoDate(chkcboAges->CurrentValue("End_Date"));
    age.low_age = AsInt(chkcboAges->CurrentValue("Low_Age"));
    age.high_age = AsInt(chkcboAges->CurrentValue("High_Age"));
    // A group defined by dates needs both ends. One with a start but no readable end is reported
    // and left out, and the loop goes on with the remaining groups.
    if (age.use_dates && (!age.start_date || !age.end_date)) {
      prompter_.Message(this, QStringLiteral("Record Not Found"),
                        QStringLiteral("The age group %1 has no start or end date").arg(chkcboAges->ItemText(i)),
                        PromptIcon::kError);
      continue;
    }
    // The age date is looked up for the first meet even if more meets are checked. A failed lookup
    // has already been reported inside AgeWindow, so the group is just left out here.
    if (auto window = AgeWindow(event_id, level, meet1_.row.meet_id, age)) ages.windows.push_back(*window);
  }
  return ages;
}

// Turns one age group into a range of birth dates. A group with its own dates needs no query; one
// given by ages needs the Age_Date stored for this event group, level and meet. If no window
// results, the operator is told and nullopt is returned.
std::optional<queue::BirthDateWindow> TfrmGLMain::AgeWindow(int event_id, const std::string& level, int meet_id,
                                                            const queue::AgeGroup& group) {
  std::optional<std::chrono::year_month_day> age_date;
  if (!group.use_dates && workspace_) {
    auto rows = workspace_->Query("select Age_Date from AgeDate\nwhere EventID = " + std::to_string(event_id) +
                                  "\nand " + data::Dialect::Ident("level") + " = " + data::Dialect::Quote(level) +
                                  "\nand MeetID = " + std::to_string(meet_id));
    // Only the first row counts. No row, a null or an unreadable date leaves age_date empty, and
    // the call below decides whether the group can do without it.
    if (rows->Next() && !rows->IsNull(0)) age_date = ParseIsoDate(rows->GetText(0));
  }
  // The queue:: prefix is required: inside this class the plain name finds the member function
  // itself.
  auto window = queue::AgeWindow(group, age_date);
  if (!window) {
    prompter_.Message(this, QStringLiteral("Record Not Found"),
                      QStringLiteral("Unable to find an Age Determination record for this event group and level"),
                      PromptIcon::kError);
  }
  return window;
}

std::string TfrmGLMain::BuildQueueItem() { return queue::BuildQueueItem(ReadSelections()); }

// Run by both Add handlers before they build anything. Besides checking, it changes the window:
// blank number boxes are filled in, and they stay filled even if a later check fails.
bool TfrmGLMain::ValidateMeets() {
  // 0 is what the captions beside these boxes give as "all", so a box left blank means no limit.
  for (QLineEdit* edit : {EditPlaces, EditCount, EditAA})
    if (edit->text().isEmpty()) edit->setText(QStringLiteral("0"));
  if (!dblcboMeet_[0]->currentData().isValid() || !CurrentEventGroup()) {
    prompter_.Message(this, QStringLiteral("Validation Error"), QStringLiteral("Please choose a meet and an event group"),
                      PromptIcon::kWarning);
    return false;
  }
  // Only the checked flag and the meet id are filled in, for the repeat test alone. The full
  // choices are read later by ReadSelections.
  std::array<queue::MeetChoice, 4> meets;
  for (int m = 0; m < 4; ++m) {
    meets[static_cast<std::size_t>(m)].checked = m == 0 || chkMeet_[m]->isChecked();
    meets[static_cast<std::size_t>(m)].meet.meet_id = dblcboMeet_[m]->currentData().toInt();
  }
  if (queue::HasRepeatedMeet(meets)) {
    prompter_.Message(this, QStringLiteral("Validation Error"), QStringLiteral("Please choose different meets"),
                      PromptIcon::kWarning);
    return false;
  }
  return true;
}

// The entry is built before the queue is touched, so a value that cannot be written leaves both
// the queue and the undo history as they were.
void TfrmGLMain::btnAddClick() {
  if (!ValidateMeets()) return;
  std::string item;
  try {
    item = BuildQueueItem();
  } catch (const std::invalid_argument& e) {
    prompter_.Message(this, QStringLiteral("Validation Error"), QString::fromStdString(e.what()), PromptIcon::kWarning);
    return;
  }
  QueueState before = CurrentQueueState();
  AppendItems({item});
  RecordQueueEdit(QStringLiteral("Add"), std::move(before));
}

// One page for every apparatus choice, in list order; the choice is left where it was. A value
// that cannot be written adds no page at all.
void TfrmGLMain::btnAddEventClick() {
  if (!ValidateMeets()) return;
  const int remembered = cboEvents->currentIndex();
  // The destructor puts the choice back on the normal path and on a throw alike. On a throw it
  // runs before the catch block, so the message appears with the operator's own event showing
  // again.
  struct Restore {
    QComboBox* box;
    int index;
    ~Restore() { box->setCurrentIndex(index); }
  };
  std::vector<std::string> items;
  try {
    const Restore restore{cboEvents, remembered};
    for (int i = 0; i < cboEvents->count(); ++i) {
      // BuildQueueItem reads the window, so each choice has to be made current first. Entries are
      // only collected here; a throw at the third one discards the first two.
      cboEvents->setCurrentIndex(i);
      items.push_back(BuildQueueItem());
    }
  } catch (const std::invalid_argument& e) {
    prompter_.Message(this, QStringLiteral("Validation Error"), QString::fromStdString(e.what()), PromptIcon::kWarning);
    return;
  }
  // One snapshot and one record surround all the new pages, so a single undo takes the whole set
  // back.
  QueueState before = CurrentQueueState();
  AppendItems(items);
  RecordQueueEdit(QStringLiteral("Add Each Event"), std::move(before));
}

// The new pages end up selected, and only they: a Remove right after an Add takes back that Add,
// never the pages added before it.
void TfrmGLMain::AppendItems(const std::vector<std::string>& items) {
  lstQueue->clearSelection();
  // Starts from the present width, since the old entries are still there and adding can only widen
  // the list. With a width of 300, an entry measuring 340 gives 355, and one measuring 200 changes
  // nothing.
  int width = queue_width_;
  for (const std::string& entry : items) {
    // Passing the list as parent appends the item and gives the list ownership of it.
    auto* item = new QListWidgetItem(QString::fromStdString(entry), lstQueue);
    item->setSelected(true);
    width = std::max(width, QueueItemWidth(item->text()) + kWidthMargin);
  }
  if (width > queue_width_) SetQueueWidth(width);
  // NoUpdate moves the current row to the last page without disturbing the selection just made.
  if (lstQueue->count() > 0) lstQueue->setCurrentRow(lstQueue->count() - 1, QItemSelectionModel::NoUpdate);
  PublishQueue();
  UpdateMoveButtons();
}

void TfrmGLMain::btnRemoveClick() {
  const int selected = static_cast<int>(lstQueue->selectedItems().size());
  if (selected == 0) return;
  // Emptying the queue the hall is reading is asked first.
  if (selected == lstQueue->count() && service_->IsListening() &&
      !prompter_.YesNo(this, QStringLiteral("Remove Pages"),
                       QStringLiteral("Remove every page of the queue?\n\nThe web server is running: spectators' "
                                      "screens will show no pages until new ones are added.")))
    return;
  QueueState before = CurrentQueueState();
  // Goes from the bottom up so that a removal does not shift rows still to be visited: with rows 1
  // and 2 selected, 2 goes first and 1 keeps its number. takeItem gives up ownership, hence the
  // delete.
  for (int row = lstQueue->count() - 1; row >= 0; --row)
    if (lstQueue->item(row)->isSelected()) delete lstQueue->takeItem(row);
  // The widest page may be among those removed, so the width is measured again from zero; an
  // emptied queue ends at 0.
  int width = 0;
  for (int row = 0; row < lstQueue->count(); ++row)
    width = std::max(width, QueueItemWidth(lstQueue->item(row)->text()) + kWidthMargin);
  SetQueueWidth(width);
  PublishQueue();
  UpdateMoveButtons();
  RecordQueueEdit(QStringLiteral("Remove"), std::move(before));
}

namespace {

// The lowest selected row, or -1.
int FirstSelected(const QListWidget* list) {
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->isSelected()) return row;
  return -1;
}

// Exchanges the texts of rows `from` and `to` and moves the selection from one to the other.
void Exchange(QListWidget* list, int from, int to) {
  QListWidgetItem* a = list->item(from);
  QListWidgetItem* b = list->item(to);
  const QString text = a->text();
  a->setText(b->text());
  b->setText(text);
  // Selecting the target before releasing the source keeps the selection from dropping to nothing
  // in between.
  b->setSelected(true);
  a->setSelected(false);
  list->setCurrentItem(b, QItemSelectionModel::NoUpdate);
}

}  // namespace

void TfrmGLMain::sbtnUpClick() {
  const int n = FirstSelected(lstQueue);
  // Covers both no selection (-1) and the top row (0), which has nothing above it to change places
  // with.
  if (n <= 0) return;
  QueueState before = CurrentQueueState();
  Exchange(lstQueue, n, n - 1);
  PublishQueue();
  RecordQueueEdit(QStringLiteral("Move Up"), std::move(before));
}

void TfrmGLMain::sbtnDownClick() {
  const int n = FirstSelected(lstQueue);
  // With five pages, row 4 is the last and stops here; row 3 can still move.
  if (n < 0 || n >= lstQueue->count() - 1) return;
  QueueState before = CurrentQueueState();
  Exchange(lstQueue, n, n + 1);
  PublishQueue();
  RecordQueueEdit(QStringLiteral("Move Down"), std::move(before));
}

// Connected to itemSelectionChanged, so it also runs when the keyboard or the code changes the
// selection, not just on a click.
void TfrmGLMain::lstQueueClick() { UpdateMoveButtons(); }

// Moving works on one page: with several selected, FirstSelected would take only the topmost. The
// buttons stay enabled at either end of the list, where the click handlers simply return.
void TfrmGLMain::UpdateMoveButtons() {
  const bool one = lstQueue->selectedItems().size() == 1;
  sbtnUp->setEnabled(one);
  sbtnDown->setEnabled(one);
}

int TfrmGLMain::QueueItemWidth(const QString& item) const {
  const QFontMetrics metrics(lstQueue->font());
  return metrics.horizontalAdvance(item) + metrics.averageCharWidth();
}

// The stored width and the list's scroll extent must change together, because AppendItems compares
// new entries with the stored one.
void TfrmGLMain::SetQueueWidth(int width) {
  queue_width_ = width;
  lstQueue->SetHorizontalExtent(width);
}

// The list widget's texts are the queue itself; what is published, saved and recorded for undo is
// read from here, in row order.
std::vector<std::string> TfrmGLMain::QueueEntries() const {
  std::vector<std::string> entries;
  entries.reserve(static_cast<std::size_t>(lstQueue->count()));
  for (int row = 0; row < lstQueue->count(); ++row) entries.push_back(lstQueue->item(row)->text().toStdString());
  return entries;
}

// The whole queue in one change, so a page being served sees it before or after, never between.
// Each item's tooltip says in words what its page shows, under its page number.
void TfrmGLMain::PublishQueue() {
  const auto gym_name = [this](const std::string& id) {
    const auto found = gym_names_.find(id);
    return found == gym_names_.end() ? std::string() : found->second;
  };
  // All tooltips are rewritten, not just those of changed rows, because the row passed along
  // shifts whenever a page above is added, removed or moved.
  for (int row = 0; row < lstQueue->count(); ++row) {
    QListWidgetItem* item = lstQueue->item(row);
    item->setToolTip(QString::fromStdString(queue::DescribeEntry(item->text().toStdString(), row, gym_name)) +
                     QStringLiteral("\n(double-click: open the page while the web server runs)"));
  }
  service_->console().SetQueue(QueueEntries());
}

// Selected rows are gathered in ascending order, so the last one is the lowest on screen;
// ApplyQueueState makes that one current.
QueueState TfrmGLMain::CurrentQueueState() const {
  QueueState state{QueueEntries(), {}};
  for (int row = 0; row < lstQueue->count(); ++row)
    if (lstQueue->item(row)->isSelected()) state.selected.push_back(row);
  return state;
}

// The callback for undo and redo. Refilling the list discards the selection, so it is restored
// afterwards. It records nothing itself, as a replayed edit must not become a new one.
void TfrmGLMain::ApplyQueueState(const QueueState& state) {
  SetQueueEntries(state.entries);
  for (const int row : state.selected)
    if (QListWidgetItem* item = lstQueue->item(row)) item->setSelected(true);
  if (!state.selected.empty()) lstQueue->setCurrentRow(state.selected.back(), QItemSelectionModel::NoUpdate);
  UpdateMoveButtons();
}

// Called after the change with a snapshot taken before it. Only the entries are compared, so
// opening a file equal to the present queue, or exchanging two identical pages, leaves no undo
// step.
void TfrmGLMain::RecordQueueEdit(const QString& what, QueueState before) {
  QueueState after = CurrentQueueState();
  if (after.entries == before.entries) return;
  // QUndoStack::push calls the command's redo() at once, when the list already shows the after
  // state.
  undo_stack_->push(new QueueEditCommand(what, std::move(before), std::move(after),
                                         [this](const QueueState& state) { ApplyQueueState(state); }));
}

// Replaces the whole list and publishes it without recording an undo step; a caller that needs one
// must take its snapshot first.
void TfrmGLMain::SetQueueEntries(const std::vector<std::string>& entries) {
  lstQueue->clear();
  int width = 0;
  for (const std::string& entry : entries) {
    lstQueue->addItem(QString::fromStdString(entry));
    width = std::max(width, QueueItemWidth(QString::fromStdString(entry)) + kWidthMargin);
  }
  SetQueueWidth(width);
  PublishQueue();
  UpdateMoveButtons();
}

void TfrmGLMain::SaveQueueFile(const std::filesystem::path& path) {
  queue::WriteQueueFile(path, QueueEntries(), "Page queue: one page entry per line");
}

void TfrmGLMain::OpenQueueFile(const std::filesystem::path& path) {
  std::vector<std::string> entries;
  try {
    // The file is read completely before the list changes, so a failed read leaves the current
    // queue in place.
    entries = queue::ReadQueueFile(path);
  } catch (const std::runtime_error& e) {
    prompter_.Message(this, QStringLiteral("Open Queue"), QString::fromStdString(e.what()), PromptIcon::kError);
    return;
  }
  QueueState before = CurrentQueueState();
  SetQueueEntries(entries);
  RecordQueueEdit(QStringLiteral("Open Queue"), std::move(before));
}

void TfrmGLMain::mnuSaveQueueClick() {
  const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save Queue"), QString(),
                                                    QStringLiteral("Page queues (*.txt);;All files (*)"));
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  try {
    SaveQueueFile(file.toStdString());
  } catch (const std::exception& e) {
    prompter_.Message(this, QStringLiteral("Save Queue"), QString::fromStdString(e.what()), PromptIcon::kError);
  }
}

void TfrmGLMain::mnuOpenQueueClick() {
  const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Open Queue"), QString(),
                                                    QStringLiteral("Page queues (*.txt);;All files (*)"));
  if (!file.isEmpty()) OpenQueueFile(file.toStdString());
}

// Needs the widgets to exist already, so BuildControls has to run first.
void TfrmGLMain::ConnectComposition() {
  connect(btnAdd, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddClick(); }); });
  connect(btnAddEvent, &QPushButton::clicked, this, [this] { Guarded([this] { btnAddEventClick(); }); });
  connect(btnRemove, &QPushButton::clicked, this, [this] { Guarded([this] { btnRemoveClick(); }); });
  connect(sbtnUp, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnUpClick(); }); });
  connect(sbtnDown, &QToolButton::clicked, this, [this] { Guarded([this] { sbtnDownClick(); }); });
  connect(lstQueue, &QListWidget::itemSelectionChanged, this, [this] { Guarded([this] { lstQueueClick(); }); });
  connect(lstQueue, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
    Guarded([this, item] { lstQueueDoubleClick(lstQueue->row(item)); });
  });
  AddQueueKeys();
}

}  // namespace galvora::console
