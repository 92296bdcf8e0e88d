// Composing the page queue on the operator window: the selection controls filled from a small
// meet, their reactions and enabled states, the entries they build, the queue operations and
// queue files.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "console/checked_combo.h"
#include "console/console_fixture.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/queue_list.h"
#include "console/radio_group.h"
#include "queue/entry.h"
#include "queue/queue_file.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

namespace fs = std::filesystem;

// Meet 1 (age divisions, scored by method 1) with event group 1 "Girls" of four apparatus, three
// levels, five sessions (one with a quote) and team codes in Team1 only; meet 2 (NCAA) with
// event group 2 "Boys"; meet 3.
void AddComposeMeet(testing::FixtureMeet& m) {
  // The meet boxes list the meets in this order, and tests below pick them by index: 1 is Valley
  // Classic and 2 is Autumn Cup. Adding a meet before these, or changing their order, shifts those
  // picks.
  m.AddMeet(1, "Spring Open", {{"UseAgeDiv", true}, {"Def_EventID", 1LL}, {"ScoreMethod", 1LL}});
  m.AddMeet(2, "Valley Classic", {{"NCAAMode", true}, {"Def_EventID", 2LL}});
  m.AddMeet(3, "Autumn Cup", {{"Def_EventID", 1LL}});
  m.SetHost("1", 1);
  m.AddEventGroup(1, {"Vault", "Bars", "Beam", "Floor"}, {{"Group", std::string("Girls")}});
  // Level_Name turns the level label into "Class:" once this group is shown, and TwoScore 0 goes
  // with a disabled chk2Attempt. Group 1 leaves both unset, and the tests expect "Level:" and an
  // enabled box on "Vault" there.
  m.AddEventGroup(2, {"Floor", "Rings"}, {{"Group", std::string("Boys")}, {"TwoScore", 0LL},
                                          {"Level_Name", std::string("Class")}});
  for (const auto& [event, level, sort] : std::vector<std::tuple<long long, std::string, std::string>>{
           {1, "4", "04"}, {1, "5", "05"}, {1, "6", "06"}, {2, "1", "01"}})
    m.Insert("Levels", {{"EventID", event}, {"Level", level}, {"LevelSort", sort}});
  // The last session holds a quote so that the SQL built from checked sessions has to double it:
  // O'5 becomes 'O''5'.
  for (const char* session : {"1", "2", "3", "4", "O'5"})
    m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", std::string(session)}});
  m.Insert("Sessions", {{"MeetID", 2LL}, {"Session", std::string("1")}});
  m.AddGym(12, "Aces");
  m.AddGym(15, "Bolts");
  // Inserted with Bolts before Aces, while the tests expect Aces first, so the gym list can't pass
  // by showing rows in insertion order. Meet 2 gets no Attend rows, which is why its gym list is
  // expected to be empty.
  m.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 15LL}, {"Short_Name", std::string("Bolts")}});
  m.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 12LL}, {"Short_Name", std::string("Aces")}});
  // Number, level, session and team code. Several expectations are derived from these rows:
  // sessions 1 and 3 hold levels 4 and 6, session O'5 holds just level 5, and both gymnasts of
  // level 5 are on team B. Change a row and the level and team lists expected below change with
  // it.
  const std::vector<std::tuple<long long, std::string, std::string, std::string>> gymnasts = {
      {1, "4", "1", "A"}, {2, "5", "2", "B"}, {3, "6", "3", "A"}, {4, "4", "4", "C"}, {5, "5", "O'5", "B"}};
  // Odd numbers go to gym 12 and even ones to gym 15. Team2 is never set, which gives the team
  // test a column with no codes at all.
  for (const auto& [num, level, session, team] : gymnasts)
    m.AddGymnast(1, num, "G", std::to_string(num), num % 2 ? 12 : 15, 1,
                 {{"Level", level}, {"Session", session}, {"Team1", team}});
  m.AddGymnast(2, 1, "B", "1", 12, 2, {{"Level", std::string("1")}});
  // Age groups of level 4 (given out of Low_Age order) and 5; session 1 has its own for level 4.
  auto age = [&m](const char* table, long long id, const char* level, const char* name, long long low, long long high,
                  const char* session) {
    testing::Columns c = {{"EventID", 1LL},  {"Level", std::string(level)}, {"MeetID", 1LL}, {"AgeID", id},
                          {"Name", std::string(name)}, {"Low_Age", low}, {"High_Age", high}, {"Use_Dates", false}};
    // Set for the session table's row alone; the AgeGrp rows are inserted without a Session
    // column, as they apply to the whole meet.
    if (session) c["Session"] = std::string(session);
    m.Insert(table, c);
  };
  age("AgeGrp", 1, "4", "9-10", 9, 10, nullptr);
  age("AgeGrp", 2, "4", "7-8", 7, 8, nullptr);
  age("AgeGrp", 3, "5", "Open", 18, 99, nullptr);
  age("SessAgeGrp", 9, "4", "S 9-12", 9, 12, "1");
  // Level 4 alone gets an age date. Level 5 has an age group but no such record, and the
  // missing-record test depends on that gap.
  m.Insert("AgeDate", {{"EventID", 1LL}, {"Level", std::string("4")}, {"MeetID", 1LL},
                       {"Age_Date", std::string("2024-06-01")}});
}

// The [Events] entry of the window as it opens, on "Vault".
constexpr const char* kVaultEntry =
    "[Vault][Events][Vault][1][1][][][][][][0][0][0][1][-1][-1][-1][1.00][0.00][0.00][0.00][0][1][1][0][0][4]"
    "[Spring Open][-1][-1][-1][1][0]";

// Opens the operator window over the small meet and drives it by widget name, as an operator
// would. A test calls Open first, since the helpers look widgets up in window_; it then chooses,
// clicks and compares the resulting queue entries and prompts.
class ComposeTest : public ::testing::Test {
 protected:
  // The meet is a parameter so that a derived fixture can run the same helpers on another
  // database. Settings are cleared here and not in Open, so what one window saves is still stored
  // when a test opens a second one.
  explicit ComposeTest(std::unique_ptr<testing::FixtureMeet> meet = std::make_unique<testing::FixtureMeet>())
      : meet_(std::move(meet)) {
    ClearSettings();
    AddComposeMeet(*meet_);
  }

  TfrmGLMain& Open() {
    WindowOptions options;
    options.db_uri = meet_->uri();
    options.server_name = QStringLiteral("scoring-pc");
    options.templates = testing::ShippedTemplates();
    options.bind = "127.0.0.1";
    // The new window is built before the assignment releases the old one. Tests that open a second
    // window therefore reset window_ first, so that two never exist side by side on the same meet.
    window_ = std::make_unique<TfrmGLMain>(std::move(options), OpenScoringDatabase(meet_->uri()), prompter_);
    window_->show();
    return *window_;
  }
  template <typename W = QWidget>
  W* Find(const char* name) {
    W* widget = window_->findChild<W*>(QString::fromLatin1(name));
    // A non-fatal check, because the fatal ASSERT macros can't be used in a function that returns
    // a value.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  TKLVcxCheckedCombo* Combo(const char* name) { return Find<TKLVcxCheckedCombo>(name); }
  QStringList Items(const char* combo) {
    QStringList items;
    for (int i = 0; i < Combo(combo)->Count(); ++i) items << Combo(combo)->ItemText(i);
    return items;
  }
  // Selecting by text runs the window's change handlers only if the index really changes; choosing
  // the current item again does nothing. The assertion ends this helper, not the test that called
  // it.
  void Choose(const char* choice) {
    auto* events = Find<QComboBox>("cboEvents");
    const int index = events->findText(QString::fromLatin1(choice));
    ASSERT_GE(index, 0) << choice;
    events->setCurrentIndex(index);
  }
  // A plain click on the item reading `text` (it alone checked), or with Ctrl (toggled).
  void Pick(const char* combo, const char* text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int index = Items(combo).indexOf(QString::fromLatin1(text));
    ASSERT_GE(index, 0) << combo << " " << text;
    Combo(combo)->ClickItem(index, modifiers);
  }
  // The operator's click (the window may reach beyond the small offscreen screen, where a
  // synthesized mouse event would miss).
  void Click(const char* button) { Find<QAbstractButton>(button)->click(); }
  void ClickRadio(const char* group, int index) {
    Find<TRadioGroup>(group)->Button(index)->click();
  }
  bool Enabled(const char* name) { return Find(name)->isEnabled(); }
  std::vector<std::string> Served() { return window_->service().console().Snapshot(-1, true).queue; }
  // Reads the queue through the window and compares it with what the service holds, so each call
  // also checks that the two agree. Prefer it to calling QueueEntries directly in a new test.
  std::vector<std::string> Entries() {
    std::vector<std::string> entries = window_->QueueEntries();
    EXPECT_EQ(entries, Served()) << "the web service serves what the list shows";
    return entries;
  }
  std::vector<QString> PromptTexts() {
    std::vector<QString> texts;
    for (const Prompt& p : prompter_.prompts) texts.push_back(p.title + ": " + p.text);
    return texts;
  }
  void SelectRows(std::initializer_list<int> rows) {
    auto* list = Find<TQueueList>("lstQueue");
    list->clearSelection();
    for (const int row : rows) list->item(row)->setSelected(true);
  }

  // Members are destroyed in reverse order, so the window goes first, while the prompter it
  // reports to and the meet behind its database still exist. Keep window_ last.
  std::unique_ptr<testing::FixtureMeet> meet_;
  RecordingPrompter prompter_;
  std::unique_ptr<TfrmGLMain> window_;
};

TEST_F(ComposeTest, OpensOnTheLastMeetWithEveryListFilledAndChecked) {
  Open();
  EXPECT_EQ(Find<QComboBox>("dblcboMeet1")->currentText(), "Spring Open");
  EXPECT_EQ(Find<QComboBox>("dblcboEvents")->currentText(), "Girls");
  QStringList choices;
  for (int i = 0; i < Find<QComboBox>("cboEvents")->count(); ++i) choices << Find<QComboBox>("cboEvents")->itemText(i);
  EXPECT_EQ(choices, QStringList({"Vault", "Bars", "Beam", "Floor", "AA", "Meet", "Team", "Rotations"}));
  EXPECT_EQ(Items("chkcboSession"), QStringList({"1", "2", "3", "4", "O'5"}));
  EXPECT_EQ(Items("chkcboLevels"), QStringList({"4", "5", "6"}));
  EXPECT_EQ(Items("chkcboGyms"), QStringList({"Aces", "Bolts"}));
  for (const char* combo : {"chkcboSession", "chkcboLevels", "chkcboGyms", "chkcboAges"})
    EXPECT_EQ(Combo(combo)->Text(), "All") << combo;
  EXPECT_FALSE(Enabled("chkcboAges"));  // several levels: no age groups to pick
  EXPECT_EQ(Find<QLabel>("lblLevel")->text(), "Level:");
  EXPECT_TRUE(prompter_.prompts.empty());
  Click("btnAdd");
  // With every session, level and gym checked, the entry leaves those fields empty instead of
  // listing the values, so an untouched window gives exactly this text.
  EXPECT_EQ(Entries(), std::vector<std::string>{kVaultEntry});
}

TEST_F(ComposeTest, LevelsFollowTheCheckedSessions) {
  Open();
  EXPECT_EQ(window_->LevelsSql().find("Session"), std::string::npos);
  struct Case {
    std::vector<const char*> sessions;  // the first picked alone, the rest added with Ctrl
    const char* session_line;           // nullptr: none
    QStringList levels;
  };
  // Sessions 1 and 3 hold gymnasts 1 and 3, hence levels 4 and 6. Checking all five one after
  // another ends in the All state, where the query must drop its session line rather than list
  // five values.
  const Case cases[] = {
      {{"1", "3"}, "and Session in ('1','3')\n", {"4", "6"}},
      {{"O'5"}, "and Session in ('O''5')\n", {"5"}},
      {{"1", "2", "3", "4", "O'5"}, nullptr, {"4", "5", "6"}},
  };
  for (const Case& c : cases) {
    // A plain click leaves just this session checked, which wipes the previous case's selection;
    // the cases can therefore share one window.
    Pick("chkcboSession", c.sessions[0]);
    for (std::size_t i = 1; i < c.sessions.size(); ++i) Pick("chkcboSession", c.sessions[i], Qt::ControlModifier);
    const std::string sql = window_->LevelsSql();
    if (c.session_line)
      EXPECT_NE(sql.find(c.session_line), std::string::npos) << sql;
    else
      EXPECT_EQ(sql.find("Session"), std::string::npos) << sql;
    EXPECT_EQ(Items("chkcboLevels"), c.levels) << sql;
  }
}

TEST_F(ComposeTest, TeamIDsFollowTheColumnDesignationAndSelections) {
  Open();
  Choose("Team");
  EXPECT_TRUE(window_->TeamIDSql().empty()) << "None builds no query";
  EXPECT_FALSE(Enabled("chkcboTeamID"));
  ClickRadio("rgrpTeam", 0);
  EXPECT_TRUE(Enabled("chkcboTeamID"));
  EXPECT_EQ(Items("chkcboTeamID"), QStringList({"A", "B", "C"}));
  // Narrowing the level reloads the team codes: gymnasts 2 and 5 are the ones on level 5 and both
  // carry "B", so A and C disappear from the list.
  Pick("chkcboLevels", "5");
  EXPECT_NE(window_->TeamIDSql().find("and Gymnasts.\"level\" in ('5')\n"), std::string::npos) << window_->TeamIDSql();
  EXPECT_EQ(Items("chkcboTeamID"), QStringList({"B"}));
  ClickRadio("rgrpTeam", 1);  // Team2 is NULL for every gymnast
  EXPECT_EQ(Items("chkcboTeamID"), QStringList());
  EXPECT_EQ(Combo("chkcboTeamID")->Text(), "None");

  ClickRadio("rgrpDesignate", 2);  // by AA: no team ID column
  // Index 3 is the None choice. Designating by AA forces it, and going back to designation 0
  // enables the group again but doesn't restore the column chosen before, so it still reads 3
  // below.
  EXPECT_EQ(Find<TRadioGroup>("rgrpTeam")->ItemIndex(), 3);
  for (const auto& [name, enabled] : std::map<std::string, bool>{
           {"rgrpTeam", false}, {"chkcboTeamID", false}, {"EditAA", true}, {"lblAA", true}, {"EditCount", true}})
    EXPECT_EQ(Enabled(name.c_str()), enabled) << name;
  ClickRadio("rgrpDesignate", 0);
  EXPECT_TRUE(Enabled("rgrpTeam"));
  EXPECT_EQ(Find<TRadioGroup>("rgrpTeam")->ItemIndex(), 3);
  EXPECT_FALSE(Enabled("EditAA"));
  QSettings settings(QStringLiteral("Kellivant"), QStringLiteral("Galvora"));
  // The stored values are the item indexes left by the last clicks: 3 after the forced None and 0
  // for the designation. The forced change is saved too, not just the direct clicks.
  EXPECT_EQ(settings.value("Custom/TeamID").toInt(), 3);
  EXPECT_EQ(settings.value("Custom/TeamDesignate").toInt(), 0);
}

TEST_F(ComposeTest, EnabledStatesFollowTheChoice) {
  Open();
  const std::vector<const char*> names = {"EditCount", "rgrpDesignate", "rgrpTeam", "EditAA", "chkcboTeamID",
                                          "chkFACannot", "chkcboGyms", "chk2Attempt", "chkIncExhib"};
  struct Case {
    const char* choice;
    bool ncaa;
    std::vector<bool> enabled;  // in the order of `names`
  };
  // The cases run on one window, so the NCAA box carries over from one to the next and is clicked
  // only when it differs. The last case leaves it off, which lets the meet 2 check below prove
  // that picking the meet turns it on.
  const Case cases[] = {
      {"Vault", false, {false, false, false, false, false, true, true, true, false}},  // TwoScore 1
      {"Bars", true, {false, false, false, false, false, true, true, false, true}},
      {"AA", true, {false, false, false, false, false, true, true, false, false}},
      {"Team", false, {true, true, true, false, false, false, false, false, false}},
      {"Rotations", false, {false, false, false, false, false, true, true, false, false}},
  };
  for (const Case& c : cases) {
    Choose(c.choice);
    if (Find<QCheckBox>("chkNCAA")->isChecked() != c.ncaa) Click("chkNCAA");
    for (std::size_t i = 0; i < names.size(); ++i)
      EXPECT_EQ(Enabled(names[i]), c.enabled[i]) << c.choice << " " << names[i];
  }
  // Picking meet 2 sets NCAA mode and its default event group, as the operator's clicks would.
  Find<QComboBox>("dblcboMeet1")->setCurrentIndex(1);
  EXPECT_TRUE(Find<QCheckBox>("chkNCAA")->isChecked());
  EXPECT_EQ(Find<QComboBox>("dblcboEvents")->currentText(), "Boys");
  // "Rotations" was still chosen from the last case. The new event group refills the list and the
  // choice falls to its first apparatus.
  EXPECT_EQ(Find<QComboBox>("cboEvents")->currentText(), "Floor");
  EXPECT_TRUE(Enabled("chkIncExhib"));
  EXPECT_FALSE(Enabled("chk2Attempt"));
  EXPECT_EQ(Find<QLabel>("lblLevel")->text(), "Class:");
  EXPECT_EQ(Items("chkcboSession"), QStringList({"1"}));
  EXPECT_EQ(Items("chkcboLevels"), QStringList({"1"}));
  EXPECT_EQ(Items("chkcboGyms"), QStringList());
  EXPECT_EQ(window_->service().console().GetMeetName(), "Valley Classic");
}

TEST_F(ComposeTest, AgeGroupsOfOneLevelOrOfOneSession) {
  Open();
  Pick("chkcboLevels", "4");
  EXPECT_TRUE(Enabled("chkcboAges"));
  EXPECT_EQ(Items("chkcboAges"), QStringList({"7-8", "9-10"}));
  EXPECT_EQ(Combo("chkcboAges")->Text(), "All");
  // The level list shrinks to level 4, the only one in session 1. A single remaining level counts
  // as one level picked, so the age box keeps its groups, now read from the session's own rows.
  Pick("chkcboSession", "1");  // session 1 has its own age groups for level 4
  EXPECT_TRUE(window_->SessionAgeGroups());
  EXPECT_EQ(Items("chkcboAges"), QStringList({"S 9-12"}));
  Pick("chkcboSession", "4");  // session 4 has none
  EXPECT_FALSE(window_->SessionAgeGroups());
  EXPECT_EQ(Items("chkcboAges"), QStringList({"7-8", "9-10"}));
  // The level list changes from one value to three, and a reload over changed values checks every
  // item. Several levels are then selected, which disables the age groups without any click on the
  // level box.
  Combo("chkcboSession")->CheckAll();
  EXPECT_EQ(Items("chkcboLevels"), QStringList({"4", "5", "6"}));
  EXPECT_FALSE(Enabled("chkcboAges"));
  Pick("chkcboLevels", "4");
  EXPECT_TRUE(Enabled("chkcboAges"));
  Pick("chkcboLevels", "6", Qt::ControlModifier);  // a second level: back to All
  EXPECT_FALSE(Enabled("chkcboAges"));
  EXPECT_EQ(Combo("chkcboAges")->Text(), "All");
}

TEST_F(ComposeTest, AMeetCanBeIncludedOnlyWhileTheEarlierOnesAre) {
  Open();
  Click("chkMeet2");
  Click("chkMeet3");
  Click("chkMeet4");
  for (const char* name : {"dblcboMeet2", "EditPct2", "dblcboMeet3", "EditPct3", "dblcboMeet4", "EditPct4"})
    EXPECT_TRUE(Enabled(name)) << name;
  // Excluding meet 2 must cascade: meets 3 and 4 lose their checks as well as their enabled state.
  // Otherwise a later meet would stay included behind a box the operator can no longer reach.
  Click("chkMeet2");
  EXPECT_FALSE(Find<QCheckBox>("chkMeet3")->isChecked());
  EXPECT_FALSE(Find<QCheckBox>("chkMeet4")->isChecked());
  for (const char* name :
       {"dblcboMeet2", "EditPct2", "chkMeet3", "dblcboMeet3", "EditPct3", "chkMeet4", "dblcboMeet4", "EditPct4"})
    EXPECT_FALSE(Enabled(name)) << name;
}

TEST_F(ComposeTest, SelectionsBecomeEntries) {
  Open();
  struct Case {
    const char* what;
    std::function<void()> choose;
    const char* entry;
  };
  // Each case starts from a freshly opened window, so fields a case doesn't touch hold the opening
  // values. The steps inside a case run in order, because some lists are filled by an earlier
  // pick.
  const Case cases[] = {
      {"combined AA with the group in the title",
       [&] {
         // The suffix is trimmed before it joins the title, giving "Girls - AA Combined", and 55
         // percent is written as 0.55. Sessions 1 and 3 leave levels 4 and 6 in the list, both
         // checked, so the level field stays empty.
         Choose("AA");
         Find<QCheckBox>("chkShowGroup")->setChecked(true);
         Find<QLineEdit>("EditSuffix")->setText("  Combined ");
         Find<QLineEdit>("EditPlaces")->setText("");
         Click("chkMeet2");
         Find<QComboBox>("dblcboMeet2")->setCurrentIndex(2);
         Find<QSpinBox>("EditPct2")->setValue(55);
         Pick("chkcboGyms", "Bolts");
         Pick("chkcboSession", "1");
         Pick("chkcboSession", "3", Qt::ControlModifier);
       },
       "[Girls - AA Combined][Events][AA][-1][1][][15]['1','3'][][][0][0][0][1][3][-1][-1][1.00][0.55][0.00][0.00][0]"
       "[1][1][0][0][4][Spring Open][Autumn Cup][-1][-1][1][0]"},
      {"one level and one age group",
       [&] {
         // The level comes first, as the age groups can be picked only for one level. Group "7-8"
         // on the age date 2024-06-01 becomes two birth dates: 7 years back gives 2017-06-01 as
         // the latest, and 9 years back plus one day gives 2015-06-02 as the earliest, someone
         // still aged 8.
         Pick("chkcboLevels", "4");
         Pick("chkcboAges", "7-8");
         Click("chk2Attempt");
       },
       "[Vault][Events][Vault][1][1]['4'][][][2017-06-01][2015-06-02][0][0][0][1][-1][-1][-1][1.00][0.00][0.00][0.00]"
       "[1][1][1][0][0][4][Spring Open][-1][-1][-1][1][0]"},
      {"teams by ID of two codes",
       [&] {
         Choose("Team");
         ClickRadio("rgrpDesignate", 1);
         // Choosing the team column fills the team ID list, so it has to come before the two
         // picks. They end up in the entry as the quoted list 'A','C'.
         ClickRadio("rgrpTeam", 0);
         Pick("chkcboTeamID", "A");
         Pick("chkcboTeamID", "C", Qt::ControlModifier);
         Find<QLineEdit>("EditCount")->setText("3");
         Click("chkShowGymnasts");
         Find<QLineEdit>("EditSuffix")->setText("by ID");
       },
       "[Team by ID][Team][1][][][][][3][1][][1][0][0]['A','C'][1][0][0][1][1][4][1][0]"},
      {"rotations of one session by squad",
       [&] {
         Choose("Rotations");
         // A list with one item reads as a single selection, not as All. That is why '6' appears
         // in the entry although no level was clicked.
         Pick("chkcboSession", "3");  // whose only level is 6
         Click("chkBySquad");
         Click("chkShowGym");
       },
       "[Rotations][Rotations][1]['6']['3'][][][1][0][1][1][0][1][\"3\"][0]"},
  };
  for (const Case& c : cases) {
    // The old window takes its queue with it, so the one added page is the whole queue and can be
    // compared as such.
    window_.reset();
    prompter_.prompts.clear();
    Open();
    c.choose();
    Click("btnAdd");
    EXPECT_TRUE(prompter_.prompts.empty()) << c.what;
    EXPECT_EQ(Entries(), std::vector<std::string>{c.entry}) << c.what;
  }
}

TEST_F(ComposeTest, AddEachEventAppendsEveryChoiceInOrder) {
  Open();
  Choose("Beam");
  Click("btnAdd");
  Click("btnAddEvent");
  const std::vector<std::string> entries = Entries();
  // One page from the first click plus one for each of the eight choices. Entry 0 is the Beam page
  // added alone, so the loop starts at 1, and entry 3 is Beam again from the second button.
  ASSERT_EQ(entries.size(), 9u);
  std::vector<std::string> titles, kinds;
  for (std::size_t i = 1; i < entries.size(); ++i) {
    titles.push_back(queue::EntryField(entries[i], 1));
    kinds.push_back(queue::EntryField(entries[i], 2));
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"Vault", "Bars", "Beam", "Floor", "AA", "Meet", "Team", "Rotations"}));
  EXPECT_EQ(kinds, (std::vector<std::string>{"Events", "Events", "Events", "Events", "Events", "Events", "Team",
                                             "Rotations"}));
  EXPECT_EQ(entries[1], kVaultEntry);
  EXPECT_EQ(entries[3], entries[0]);
  // The button walks through all the choices but must leave the operator's own choice as it was.
  EXPECT_EQ(Find<QComboBox>("cboEvents")->currentText(), "Beam");
  // The eight new pages are selected, the page added before them no longer is.
  EXPECT_EQ(Find<TQueueList>("lstQueue")->selectedItems().size(), 8);
  EXPECT_FALSE(Find<TQueueList>("lstQueue")->item(0)->isSelected());
  EXPECT_FALSE(Enabled("sbtnUp"));
}

TEST_F(ComposeTest, RemoveAndMoveKeepTheServedQueueInStep) {
  Open();
  Click("btnAddEvent");
  std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 8u);
  const int widest = window_->QueueWidth();
  EXPECT_EQ(Find<TQueueList>("lstQueue")->HorizontalExtent(), widest);
  // Entry 6 is the "Team" page. The scroll extent has to cover the widest item plus a margin of at
  // least 15, so it can't be smaller than this for any page in the list.
  EXPECT_GE(widest, window_->QueueItemWidth(QString::fromStdString(entries[6])) + 15);

  SelectRows({0});
  EXPECT_TRUE(Enabled("sbtnUp"));
  Click("sbtnUp");  // the first page cannot move up
  EXPECT_EQ(Entries(), entries);
  Click("sbtnDown");
  // The local copy mirrors each expected move, and later steps build on it, so the steps can't be
  // reordered. The selection travels with the moved page, which lets the operator press the button
  // repeatedly.
  std::swap(entries[0], entries[1]);
  EXPECT_EQ(Entries(), entries);
  EXPECT_TRUE(Find<TQueueList>("lstQueue")->item(1)->isSelected());
  EXPECT_FALSE(Find<TQueueList>("lstQueue")->item(0)->isSelected());
  SelectRows({7});
  Click("sbtnDown");  // nor the last down
  EXPECT_EQ(Entries(), entries);
  Click("sbtnUp");
  std::swap(entries[6], entries[7]);
  EXPECT_EQ(Entries(), entries);
  SelectRows({2, 5});
  EXPECT_FALSE(Enabled("sbtnUp"));
  EXPECT_FALSE(Enabled("sbtnDown"));

  Click("btnRemove");
  // The higher index is erased first; erasing 2 first would shift the page at 5 down to 4. Six
  // pages remain, and these are the six rows selected next.
  entries.erase(entries.begin() + 5);
  entries.erase(entries.begin() + 2);
  EXPECT_EQ(Entries(), entries);
  SelectRows({0, 1, 2, 3, 4, 5});
  Click("btnRemove");
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(window_->QueueWidth(), 0);
  EXPECT_EQ(Find<TQueueList>("lstQueue")->HorizontalExtent(), 0);
}

TEST_F(ComposeTest, RefusedPagesAddNothing) {
  Open();
  struct Case {
    const char* what;
    std::function<void()> choose;
    const char* prompt;
  };
  // Besides the prompt text, the cases fix when the checks happen. The meet is renamed after the
  // window has opened and nothing is reloaded, yet the prompt quotes the new name, so the name is
  // read when the page is added.
  const Case cases[] = {
      {"meet 2 equal to meet 1",
       [&] {
         Click("chkMeet2");
         Find<QComboBox>("dblcboMeet2")->setCurrentIndex(0);
       },
       "Validation Error: Please choose different meets"},
      {"meet 3 equal to meet 2",
       [&] {
         Click("chkMeet2");
         Click("chkMeet3");
         Find<QComboBox>("dblcboMeet2")->setCurrentIndex(2);
         Find<QComboBox>("dblcboMeet3")->setCurrentIndex(2);
       },
       "Validation Error: Please choose different meets"},
      {"a bracket in the meet name",
       [&] { meet_->Exec("update Meets set Name = 'Spring [Open]' where MeetID = 1"); },
       "Validation Error: The meet name 'Spring [Open]' contains a bracket; page entries cannot hold '[' or ']'"},
      {"a line break in a session",
       [&] {
         meet_->Exec("update Gymnasts set Session = 'X' || char(10) || 'Y' where Num = 1");
         meet_->Exec("update Sessions set Session = 'X' || char(10) || 'Y' where Session = '1'");
         // The sessions were changed behind the open window, so its lists must be reloaded before
         // the new value can be selected.
         window_->LoadSelections();
         Choose("Rotations");
       },
       "Validation Error: The session 'X\nY' contains a line break; page entries must fit on one line"},
  };
  for (const Case& c : cases) {
    window_.reset();
    prompter_.prompts.clear();
    // Some cases alter the tables, so each one gets a new meet. The window is reset before this,
    // as it still uses the old meet's database.
    meet_ = std::make_unique<testing::FixtureMeet>();
    AddComposeMeet(*meet_);
    Open();
    c.choose();
    for (const char* button : {"btnAdd", "btnAddEvent"}) {
      prompter_.prompts.clear();
      Click(button);
      // One prompt and no page for either button. The second builds a page for each choice, so a
      // single refusal must neither repeat the message nor leave part of the pages in the queue.
      EXPECT_EQ(PromptTexts(), std::vector<QString>{QString::fromUtf8(c.prompt)}) << c.what << " " << button;
      EXPECT_TRUE(Entries().empty()) << c.what;
    }
    EXPECT_EQ(Find<QComboBox>("cboEvents")->currentIndex() >= 0, true);
  }
}

TEST_F(ComposeTest, AMissingAgeRecordIsToldAndThePageAddedWithoutIt) {
  Open();
  Pick("chkcboLevels", "5");  // level 5 has an age group but no age-determination record
  EXPECT_EQ(Items("chkcboAges"), QStringList({"Open"}));
  Find<QLineEdit>("EditCount")->setText("");
  Click("btnAdd");
  EXPECT_EQ(PromptTexts(), std::vector<QString>{"Record Not Found: Unable to find an Age Determination record for "
                                                "this event group and level"});
  const std::vector<std::string> entries = Entries();
  ASSERT_EQ(entries.size(), 1u);
  // The two birth dates are empty because there was no age date to count from, but the level
  // filter is kept. The prompt informs the operator; it doesn't refuse the page.
  EXPECT_EQ(queue::EntryField(entries[0], 9), "");
  EXPECT_EQ(queue::EntryField(entries[0], 10), "");
  EXPECT_EQ(queue::EntryField(entries[0], 6), "'5'");
  EXPECT_EQ(Find<QLineEdit>("EditCount")->text(), "0");  // an empty box counts as 0
}

TEST_F(ComposeTest, QueueFilesSaveAndOpen) {
  // The process ID in the name keeps test processes running at the same time out of each other's
  // files.
  const fs::path dir = fs::temp_directory_path() / ("galvora-compose-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Open();
  Click("btnAddEvent");
  const std::vector<std::string> entries = Entries();
  window_->SaveQueueFile(dir / "pages.txt");
  EXPECT_EQ(queue::ReadQueueFile(dir / "pages.txt"), entries);

  std::ofstream(dir / "bad.txt") << "# one good page, then a bad one\n" << entries[0] << "\n[x][Unknown]\n";
  window_->OpenQueueFile(dir / "bad.txt");
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_TRUE(prompter_.prompts[0].text.contains((dir / "bad.txt").string().c_str() + QStringLiteral(":3:")))
      << prompter_.prompts[0].text.toStdString();
  EXPECT_EQ(Entries(), entries);

  window_.reset();
  Open();
  window_->OpenQueueFile(dir / "pages.txt");
  EXPECT_EQ(Entries(), entries);
  EXPECT_GT(window_->QueueWidth(), 0);
  fs::remove_all(dir);
}

TEST_F(ComposeTest, AnErrorInAHandlerIsShownAndTheWindowGoesOn) {
  Open();
  // Renaming the table makes the queries that run on a meet change fail. The error must end up as
  // a single prompt rather than leave the handler and end the program.
  meet_->Exec("alter table Sessions rename to Sessions_gone");
  Find<QComboBox>("dblcboMeet1")->setCurrentIndex(2);
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(prompter_.prompts[0].title, "Application Error");
  EXPECT_TRUE(prompter_.prompts[0].text.contains("sessions", Qt::CaseInsensitive))
      << prompter_.prompts[0].text.toStdString();
  meet_->Exec("alter table Sessions_gone rename to Sessions");
  prompter_.prompts.clear();
  // With the table back, reloading returns the window to its opening state: the entry added next
  // names Spring Open, although the meet box had been moved to index 2.
  window_->LoadSelections();
  Click("btnAdd");
  EXPECT_TRUE(prompter_.prompts.empty());
  EXPECT_EQ(Entries(), std::vector<std::string>{kVaultEntry});
}

// The same choices on PostgreSQL: the queries through the dialect, the same entries.
class ComposeOnPostgresTest : public ComposeTest {
 protected:
  // Hands the base a meet on PostgreSQL; the helpers and the fixture rows stay the same, so a
  // difference in the results comes from the database side.
  ComposeOnPostgresTest() : ComposeTest(testing::FixtureMeet::OnPostgres()) {}
};

TEST_F(ComposeOnPostgresTest, SameListsAndEntries) {
  Open();
  EXPECT_TRUE(prompter_.prompts.empty()) << PromptTexts()[0].toStdString();
  EXPECT_EQ(Items("chkcboLevels"), QStringList({"4", "5", "6"}));
  Pick("chkcboSession", "O'5");
  Pick("chkcboSession", "1", Qt::ControlModifier);
  EXPECT_EQ(Items("chkcboLevels"), QStringList({"4", "5"}));
  Pick("chkcboLevels", "4");
  EXPECT_EQ(Items("chkcboAges"), QStringList({"7-8", "9-10"}));  // not a single session: the meet's groups
  Choose("Team");
  ClickRadio("rgrpTeam", 0);
  // Sessions O'5 and 1 are still checked along with level 4, which leaves gymnast 1 on team A.
  // Gymnast 4 is on level 4 too, but in session 4, so code C must not appear.
  EXPECT_EQ(Items("chkcboTeamID"), QStringList({"A"}));
  window_.reset();
  Open();
  Pick("chkcboLevels", "4");
  Pick("chkcboAges", "7-8");
  Click("chk2Attempt");
  Click("btnAdd");
  // The same entry as the one-level, one-age-group case on the default database, including both
  // birth dates, so date values have to come out in the same form from either one.
  EXPECT_EQ(Entries(), std::vector<std::string>{
                           "[Vault][Events][Vault][1][1]['4'][][][2017-06-01][2015-06-02][0][0][0][1][-1][-1][-1]"
                           "[1.00][0.00][0.00][0.00][1][1][1][0][0][4][Spring Open][-1][-1][-1][1][0]"});
}

}  // namespace
}  // namespace galvora::console
