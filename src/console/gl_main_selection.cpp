// The operator window's selection controls: loading them from the scoring database, the
// queries behind the level and team ID pickers, the reactions of one control to another and
// the enabled states that follow the apparatus choice.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QSpinBox>

#include "console/checked_combo.h"
#include "console/gl_main.h"
#include "console/radio_group.h"
#include "console/row_set.h"
#include "console/selection_rules.h"
#include "pool/table_mirror.h"

namespace galvora::console {
namespace {

// TeamColumn answers 0, 1 and 2 with Team1, Team2 and Team3; this index falls to its default
// branch and gives an empty name, so no team ID query is built for it.
constexpr int kTeamNone = 3;
// This designation cannot stand beside a team column: DesignateClicked moves the team choice to
// kTeamNone when it is picked.
constexpr int kByAa = 2;

// Only a list with one or several checked values narrows a query; in any other state it adds no
// condition.
bool Restricts(const TKLVcxCheckedCombo* combo) {
  return combo->State() == queue::SelectionState::kSingle || combo->State() == queue::SelectionState::kMultiple;
}

// The checked values when only some are checked (the lists that narrow a query), else none.
std::vector<std::string> RestrictingValues(TKLVcxCheckedCombo* combo, std::string_view field) {
  return Restricts(combo) ? combo->CheckedValues(field) : std::vector<std::string>{};
}

// Keeps the headings although there are no rows, so a picker without a meet, event group or level
// still gets the columns its field is named after.
RowSet EmptyRows(std::vector<std::string> columns) { return RowSet{std::move(columns), {}}; }

// Enables each widget of `widgets`.
void Enable(std::initializer_list<QWidget*> widgets, bool on) {
  for (QWidget* widget : widgets) widget->setEnabled(on);
}

}  // namespace

// `found` is set only once a row has been read. An invalid id (nothing picked) or an id without a
// row returns earlier, and the level and team ID queries test `found` before they use the meet.
TfrmGLMain::MeetInfo TfrmGLMain::ReadMeet(const QVariant& meet_id) {
  MeetInfo info;
  if (!meet_id.isValid()) return info;
  auto rows = db_->Query(
      "select MeetID, Name, UseAgeDiv, Num_Judges, Def_EventID, ScoreMethod, InternationalStyle, NCAAMode, UseDBonus\n"
      "from Meets\nwhere MeetID = " +
      std::to_string(meet_id.toInt()));
  if (!rows->Next()) return info;
  info.found = true;
  info.row.meet_id = static_cast<int>(rows->GetInt("MeetID"));
  info.row.name = rows->GetText("Name");
  info.row.num_judges = static_cast<int>(rows->GetInt("Num_Judges"));
  info.row.score_method = static_cast<int>(rows->GetInt("ScoreMethod"));
  info.row.international_style = rows->GetBool("InternationalStyle");
  info.row.use_dbonus = rows->GetBool("UseDBonus");
  info.use_age_div = rows->GetBool("UseAgeDiv");
  info.ncaa = rows->GetBool("NCAAMode");
  info.def_event_id = static_cast<int>(rows->GetInt("Def_EventID"));
  return info;
}

void TfrmGLMain::ReadMeet1() { meet1_ = ReadMeet(dblcboMeet_[0]->currentData()); }

// Works in two phases. While loading_ is set, the data sets are filled and the reactions and
// rebuilds hold back their reloads; once the inner block has restored the flag, the pickers are
// reloaded and the reactions run against complete data. The flag must therefore be false on entry,
// since the rollback puts back the value it found.
void TfrmGLMain::LoadSelections() {
  {
    // The data-change reactions wait until everything is loaded.
    const QScopedValueRollback<bool> loading(loading_, true);
    {
      const QSignalBlocker block(dblcboMeet_[0]);
      LoadMeets();
    }
    // Reads the picker LoadMeets has just filled, and comes before the steps below because they
    // take the meet id, the NCAA mode and the default event group from meet1_.
    ReadMeet1();
    chkNCAA->setChecked(meet1_.ncaa);
    // The ages start from the meet's own table until ChooseAgeRows finds groups kept for a single
    // session.
    session_age_groups_ = false;
    CopyAgeTables();
    LoadMeetRows();
    LoadEventGroups();
    SelectEventGroup(meet1_.def_event_id);
  }

  // The pickers follow their data, each list fully checked; the sessions' reload rebuilds the
  // levels, which choose the age groups.
  chkcboGyms->Reload(true);
  chkcboAges->Reload(true);
  chkcboSession->Reload(true);
  // Without age divisions there is nothing to pick, so all ages count and the list is locked. This
  // follows the reloads because the levels' reaction also sets the ages list.
  if (!meet1_.use_age_div) {
    chkcboAges->SetAllChecked(true);
    chkcboAges->setEnabled(false);
  }
  ApplyChoiceEnabling();
  ApplyMeetEnabling();
  service_->console().SetMeetName(meet1_.row.name);
}

// The window's own copies of the age tables, made afresh on every load.
void TfrmGLMain::CopyAgeTables() {
  auto workspace = data::OpenWorkspace();
  const std::string level = data::Dialect::Ident("level");
  pool::TableMirror("AgeGrp", "eventid, " + level + ", low_age").Refresh(*db_, "select * from AgeGrp", *workspace);
  pool::TableMirror("SessAgeGrp", "eventid, " + level + ", low_age")
      .Refresh(*db_, "select * from SessAgeGrp", *workspace);
  pool::TableMirror("AgeDate", "eventid, " + level + ", meetid").Refresh(*db_, "select * from AgeDate", *workspace);
  // Replaced only after all three copies are made, so an exception on the way leaves the former
  // workspace in place.
  workspace_ = std::move(workspace);
}

// The sessions and gyms of meet 1 (the pickers follow at their next reload).
void TfrmGLMain::LoadMeetRows() {
  const std::string meet = std::to_string(meet1_.row.meet_id);
  auto sessions = db_->Query("select * from Sessions\nwhere MeetID = " + meet + "\norder by MeetID, Session");
  chkcboSession->SetDataSet(ReadRowSet(*sessions));
  chkcboSession->SetDataField("Session");
  auto gyms = db_->Query("select * from Attend\nwhere MeetID = " + meet + "\norder by MeetID, Short_Name");
  RowSet gym_rows = ReadRowSet(*gyms);
  gym_names_.clear();  // for the queue's tooltips
  const int id = gym_rows.Column("GymID");
  const int name = gym_rows.Column("Short_Name");
  // A column that is not there has a negative index and must not reach the row access. With GymID
  // at 2 and Short_Name at 5, each row stores its cell 5 under its cell 2.
  if (id >= 0 && name >= 0)
    for (const auto& row : gym_rows.rows) gym_names_[row[static_cast<std::size_t>(id)]] = row[static_cast<std::size_t>(name)];
  // Moved last, because the name map above is filled from the same rows.
  chkcboGyms->SetDataSet(std::move(gym_rows));
  chkcboGyms->SetDataField("Short_Name");
}

// The vector and the picker are filled in the same order, and CurrentEventGroup relies on it: the
// picker's index is used directly as the index into event_groups_.
void TfrmGLMain::LoadEventGroups() {
  event_groups_.clear();
  auto rows = db_->Query("select * from Events\norder by EventID");
  while (rows->Next()) {
    EventGroupInfo group;
    group.row.event_id = static_cast<int>(rows->GetInt("EventID"));
    group.row.group = rows->GetText("Group");
    group.row.num_events = static_cast<int>(rows->GetInt("NumEvents"));
    group.row.two_score = static_cast<int>(rows->GetInt("TwoScore"));
    group.level_name = rows->GetText("Level_Name");
    // At most six apparatus columns are read. A NumEvents of 8 reads Event1 to Event6, and the
    // count stored below becomes 6; zero or less reads none and stores 0.
    for (int n = 1; n <= std::min(group.row.num_events, 6); ++n)
      group.apparatus.push_back(rows->GetText("Event" + std::to_string(n)));
    group.row.num_events = static_cast<int>(group.apparatus.size());
    event_groups_.push_back(std::move(group));
  }
  // Clearing the picker and adding its first item change the current index, which would run
  // EventGroupChanged on a half-filled list. The caller selects a group afterwards.
  QSignalBlocker block(dblcboEvents);
  dblcboEvents->clear();
  for (const EventGroupInfo& group : event_groups_)
    dblcboEvents->addItem(QString::fromStdString(group.row.group), group.row.event_id);
}

// Positions the event group picker (the first group when `event_id` is not one) and follows it.
void TfrmGLMain::SelectEventGroup(int event_id) {
  {
    // Blocked so that the reaction runs exactly once, through the call below, and also when the
    // index stays the same and no signal would come.
    QSignalBlocker block(dblcboEvents);
    const int index = dblcboEvents->findData(event_id);
    dblcboEvents->setCurrentIndex(index >= 0 ? index : (dblcboEvents->count() > 0 ? 0 : -1));
  }
  EventGroupChanged();
}

// Null when no group is selected. The pointer leads into event_groups_ and holds only until
// LoadEventGroups fills the vector again.
const TfrmGLMain::EventGroupInfo* TfrmGLMain::CurrentEventGroup() const {
  const int index = dblcboEvents->currentIndex();
  if (index < 0 || index >= static_cast<int>(event_groups_.size())) return nullptr;
  return &event_groups_[static_cast<std::size_t>(index)];
}

// Meet 1 picked: its NCAA mode and default event group, its sessions and gyms; pages are
// headed with its name.
void TfrmGLMain::Meet1Changed() {
  // LoadSelections takes the same steps itself, so a change of the picker during a load is
  // ignored.
  if (loading_) return;
  ReadMeet1();
  chkNCAA->setChecked(meet1_.ncaa);
  LoadMeetRows();
  SelectEventGroup(meet1_.def_event_id);
  // The event group above has built the levels with the session checks as they stood; reloading
  // the sessions of the new meet builds the levels again from the new checks.
  chkcboSession->Reload(true);
  chkcboGyms->Reload(true);
  ApplyChoiceEnabling();
  service_->console().SetMeetName(meet1_.row.name);
}

// The levels come first because the team ID query is narrowed by the checked levels.
// EventChoiceChanged is called directly, since FillEventChoices keeps the picker's signals
// blocked.
void TfrmGLMain::EventGroupChanged() {
  RebuildLevelsQuery();
  // This still sees the choice made under the former group; FillEventChoices below goes back to
  // the first entry.
  if (TeamColumn().size() && cboEvents->currentText() == QStringLiteral("Team")) RebuildTeamIDQuery();
  const EventGroupInfo* group = CurrentEventGroup();
  lblLevel->setText(group ? QString::fromStdString(group->level_name) + QStringLiteral(":") : QStringLiteral("Level:"));
  FillEventChoices();
  EventChoiceChanged();
}

// The apparatus of the event group, then "AA", "Meet", "Team" and "Rotations"; the first chosen.
void TfrmGLMain::FillEventChoices() {
  QSignalBlocker block(cboEvents);
  cboEvents->clear();
  if (const EventGroupInfo* group = CurrentEventGroup())
    for (const std::string& name : group->apparatus) cboEvents->addItem(QString::fromStdString(name));
  // The fixed choices follow the apparatus, so their indexes depend on the group: with four
  // apparatus "AA" is at 4 and "Team" at 6, without a group they are at 0 and 2. Code that looks
  // for "Team" therefore compares the text.
  for (const char* choice : {"AA", "Meet", "Team", "Rotations"}) cboEvents->addItem(QString::fromLatin1(choice));
  cboEvents->setCurrentIndex(0);
}

// Runs during a load too; RebuildTeamIDQuery then only sets the data and leaves the reload out.
void TfrmGLMain::EventChoiceChanged() {
  ApplyChoiceEnabling();
  if (cboEvents->currentText() == QStringLiteral("Team") && !TeamColumn().empty()) RebuildTeamIDQuery();
}

// The order follows the dependencies: sessions narrow the levels, both narrow the team IDs, and
// the age rows depend on the current level and session. ChooseAgeRows sets the flag that
// RefreshAgeRows reads to pick its table.
void TfrmGLMain::SessionSelectChanged() {
  if (loading_) return;
  RebuildLevelsQuery();
  if (!TeamColumn().empty() && cboEvents->currentText() == QStringLiteral("Team")) RebuildTeamIDQuery();
  ChooseAgeRows();
  RefreshAgeRows();
}

void TfrmGLMain::LevelSelectChanged() {
  if (loading_) return;
  if (!TeamColumn().empty() && cboEvents->currentText() == QStringLiteral("Team")) RebuildTeamIDQuery();
  // Ages can be picked only for exactly one level in a meet with age divisions. Two checked
  // levels, or a meet without divisions, give false: all ages are checked and the list is locked.
  const bool pick_ages = chkcboLevels->State() == queue::SelectionState::kSingle && meet1_.use_age_div;
  chkcboAges->SetAllChecked(!pick_ages);
  chkcboAges->setEnabled(pick_ages);
  // A session's own age groups are kept per level, so a new level needs a new look. Without a
  // single session, the last session change has already left the flag false.
  if (chkcboSession->State() == queue::SelectionState::kSingle) ChooseAgeRows();
  RefreshAgeRows();
}

void TfrmGLMain::TeamClicked(int index) {
  settings_.WriteTeamID(index);
  ApplyChoiceEnabling();
  // Without a team column there is nothing to query, and the team ID list keeps its last rows.
  if (index != kTeamNone) RebuildTeamIDQuery();
}

void TfrmGLMain::DesignateClicked(int index) {
  settings_.WriteDesignate(index);
  if (index == kByAa && rgrpTeam->ItemIndex() != kTeamNone) {
    rgrpTeam->SetItemIndex(kTeamNone);
    // Stored here as well, so that the saved setting agrees with the radio group just moved.
    settings_.WriteTeamID(kTeamNone);
  }
  ApplyChoiceEnabling();
}

// Gathers the controls' state into a plain ChoiceState, lets EnablingFor decide and applies the
// answer to whole groups of widgets. It changes no values, so it can be run again after any change
// to these controls. Without an event group, two_score keeps its default.
void TfrmGLMain::ApplyChoiceEnabling() {
  ChoiceState state;
  state.choice = cboEvents->currentText().toStdString();
  state.choice_index = cboEvents->currentIndex();
  if (const EventGroupInfo* group = CurrentEventGroup()) state.two_score = group->row.two_score;
  state.designate = rgrpDesignate->ItemIndex();
  state.team_column = rgrpTeam->ItemIndex();
  state.ncaa = chkNCAA->isChecked();
  const ChoiceEnabling e = EnablingFor(state);
  Enable({lblCount, lblCountAll, EditCount, rgrpDesignate}, e.team_counts);
  Enable({rgrpTeam}, e.team_column);
  Enable({EditAA, lblAA}, e.aa_count);
  Enable({lblSpecific, lblTeamID, chkcboTeamID}, e.team_ids);
  Enable({chkFACannot, chkcboGyms, lblGym}, e.individual);
  Enable({chk2Attempt}, e.two_attempts);
  Enable({chkIncExhib}, e.exhibition);
}

// A later meet can be included only while every earlier one is.
void TfrmGLMain::MeetCheckClicked() { ApplyMeetEnabling(); }

// Walks the later meets in order, each one depending on the one before. When the box at index 1 is
// unticked, `earlier` becomes false, so index 2 is disabled and unticked, and index 3 after it.
void TfrmGLMain::ApplyMeetEnabling() {
  bool earlier = true;  // meet 1 is always included
  for (int m = 1; m < 4; ++m) {
    chkMeet_[m]->setEnabled(earlier);
    if (!earlier) {
      // The box reports toggled for changes made by code too, which would start this walk again
      // from inside itself.
      QSignalBlocker block(chkMeet_[m]);
      chkMeet_[m]->setChecked(false);
    }
    const bool included = chkMeet_[m]->isChecked();
    dblcboMeet_[m]->setEnabled(included);
    EditPct_[m]->setEnabled(included);
    earlier = included;
  }
}

// The name serves both as a column in the team ID query and as the picker's data field. Empty
// means that no team column is chosen, and callers test for it.
std::string TfrmGLMain::TeamColumn() const {
  switch (rgrpTeam->ItemIndex()) {
    case 0: return "Team1";
    case 1: return "Team2";
    case 2: return "Team3";
    default: return {};
  }
}

// levels_sql_ and the picker's rows are kept in step: without a meet or an event group both are
// emptied, so no text of an earlier query stays behind.
void TfrmGLMain::RebuildLevelsQuery() {
  const EventGroupInfo* group = CurrentEventGroup();
  chkcboLevels->SetDataField("Level");
  if (!meet1_.found || !group) {
    levels_sql_.clear();
    chkcboLevels->SetDataSet(EmptyRows({"Events", "Level", "LevelSort"}));
  } else {
    levels_sql_ = LevelsQueryText(meet1_.row.meet_id, group->row.event_id, RestrictingValues(chkcboSession, "Session"));
    auto rows = db_->Query(levels_sql_);
    chkcboLevels->SetDataSet(ReadRowSet(*rows));
  }
  // During a load only the data is set; the reload waits for LoadSelections, whose session reload
  // comes back here.
  if (!loading_) chkcboLevels->Reload(true);
}

// Reads the checks of both sessions and levels, so after a session or group change it must run
// behind RebuildLevelsQuery.
void TfrmGLMain::RebuildTeamIDQuery() {
  const std::string column = TeamColumn();
  if (column.empty()) return;
  const EventGroupInfo* group = CurrentEventGroup();
  chkcboTeamID->SetDataField(column);
  if (!meet1_.found || !group) {
    team_id_sql_.clear();
    chkcboTeamID->SetDataSet(EmptyRows({column}));
  } else {
    team_id_sql_ = TeamIDQueryText(column, meet1_.row.meet_id, group->row.event_id,
                                   RestrictingValues(chkcboSession, "Session"),
                                   RestrictingValues(chkcboLevels, "Level"));
    auto rows = db_->Query(team_id_sql_);
    chkcboTeamID->SetDataSet(ReadRowSet(*rows));
  }
  if (!loading_) chkcboTeamID->Reload(true);
}

// With one session checked that has its own age groups for the current level, the picker lists
// those; otherwise the meet's.
void TfrmGLMain::ChooseAgeRows() {
  bool own = false;
  if (chkcboSession->State() == queue::SelectionState::kSingle && workspace_) {
    const std::string level = chkcboLevels->CurrentValue("Level");
    const std::string events = chkcboLevels->CurrentValue("Events");
    const std::string session = chkcboSession->CurrentValue("Session");
    // Without a current level the text is empty and std::stoi would throw; `own` then stays false
    // and the meet's groups are used.
    if (!events.empty()) {
      auto rows = workspace_->Query("select count(*) from SessAgeGrp\nwhere EventID = " +
                                    std::to_string(std::stoi(events)) + "\nand " + data::Dialect::Ident("level") +
                                    " = " + data::Dialect::Quote(level) + "\nand MeetID = " +
                                    std::to_string(meet1_.row.meet_id) + "\nand Session = " +
                                    data::Dialect::Quote(session));
      own = rows->Next() && rows->GetInt(0) > 0;
    }
  }
  session_age_groups_ = own;
}

// Reads session_age_groups_ as ChooseAgeRows left it. Both tables are filtered by event, level and
// meet, and the session's table by session as well; without a workspace or a current level the
// list is empty.
void TfrmGLMain::RefreshAgeRows() {
  chkcboAges->SetDataField("Name");
  const std::string events = chkcboLevels->CurrentValue("Events");
  if (!workspace_ || events.empty()) {
    chkcboAges->SetDataSet(EmptyRows({"EventID", "Level", "Name", "Low_Age"}));
  } else {
    std::string sql = std::string("select * from ") + (session_age_groups_ ? "SessAgeGrp" : "AgeGrp") +
                      "\nwhere EventID = " + std::to_string(std::stoi(events)) + "\nand " +
                      data::Dialect::Ident("level") + " = " + data::Dialect::Quote(chkcboLevels->CurrentValue("Level")) +
                      "\nand MeetID = " + std::to_string(meet1_.row.meet_id);
    if (session_age_groups_) sql += "\nand Session = " + data::Dialect::Quote(chkcboSession->CurrentValue("Session"));
    sql += "\norder by EventID, " + data::Dialect::Ident("level") + ", Low_Age";
    auto rows = workspace_->Query(sql);
    chkcboAges->SetDataSet(ReadRowSet(*rows));
  }
  if (!loading_) chkcboAges->Reload(true);
}

// Each reaction runs inside Guarded. The lambdas on the pickers drop the signal's index, because
// the reactions read the controls themselves.
void TfrmGLMain::ConnectSelections() {
  connect(dblcboEvents, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { EventGroupChanged(); }); });
  connect(cboEvents, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { EventChoiceChanged(); }); });
  connect(chkcboSession, &TKLVcxCheckedCombo::SelectChange, this,
          [this] { Guarded([this] { SessionSelectChanged(); }); });
  connect(chkcboLevels, &TKLVcxCheckedCombo::SelectChange, this, [this] { Guarded([this] { LevelSelectChanged(); }); });
  connect(rgrpTeam, &TRadioGroup::Clicked, this, [this](int index) { Guarded([this, index] { TeamClicked(index); }); });
  connect(rgrpDesignate, &TRadioGroup::Clicked, this,
          [this](int index) { Guarded([this, index] { DesignateClicked(index); }); });
  // Starts at 1 because index 0 is meet 1, which is always included.
  for (int m = 1; m < 4; ++m)
    connect(chkMeet_[m], &QCheckBox::toggled, this, [this] { Guarded([this] { MeetCheckClicked(); }); });
  connect(chkNCAA, &QCheckBox::toggled, this, [this] { Guarded([this] { ApplyChoiceEnabling(); }); });
}

}  // namespace galvora::console
