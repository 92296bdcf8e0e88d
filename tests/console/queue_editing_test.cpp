// Composing the queue with the keyboard and taking edits back: the keys of the queue's buttons,
// undo and redo of every queue edit, the question before the hall's pages are all removed, the
// queue items' tooltips and opening a page from the queue.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <filesystem>
#include <memory>

#include "console/console_fixture.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/queue_list.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

namespace fs = std::filesystem;

// One meet with an event group of two apparatus and one gym.
void AddSmallMeet(testing::FixtureMeet& m) {
  m.AddMeet(1, "Spring Open", {{"Def_EventID", 1LL}});
  m.SetHost("1", 1);
  m.AddEventGroup(1, {"Vault", "Bars"}, {{"Group", std::string("Girls")}});
  m.Insert("Levels", {{"EventID", 1LL}, {"Level", std::string("4")}, {"LevelSort", std::string("04")}});
  m.AddGym(12, "Aces");
  m.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 12LL}, {"Short_Name", std::string("Aces")}});
  m.AddGymnast(1, 1, "G", "1", 12, 1, {{"Level", std::string("4")}, {"Session", std::string("1")}});
}

class QueueEditingTest : public ::testing::Test {
 protected:
  QueueEditingTest() {
    ClearSettings();
    AddSmallMeet(meet_);
  }

  TfrmGLMain& Open() {
    WindowOptions options;
    options.db_uri = meet_.uri();
    options.server_name = QStringLiteral("scoring-pc");
    options.templates = testing::ShippedTemplates();
    options.bind = "127.0.0.1";
    options.open_url = [this](const QUrl& url) {
      opened_.push_back(url.toString());
      return true;
    };
    window_ = std::make_unique<TfrmGLMain>(std::move(options), OpenScoringDatabase(meet_.uri()), prompter_);
    window_->show();
    QApplication::setActiveWindow(window_.get());  // the window's shortcuts answer only while it is active
    EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    return *window_;
  }
  template <typename W = QWidget>
  W* Find(const char* name) {
    W* widget = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  TQueueList* Queue() { return Find<TQueueList>("lstQueue"); }
  void Choose(const char* choice) {
    auto* events = Find<QComboBox>("cboEvents");
    events->setCurrentIndex(events->findText(QString::fromLatin1(choice)));
  }
  // The titles of the queue (field 1), as listed and as served.
  std::vector<std::string> Titles() {
    std::vector<std::string> titles;
    for (const std::string& entry : window_->QueueEntries()) titles.push_back(entry.substr(1, entry.find(']') - 1));
    EXPECT_EQ(window_->QueueEntries(), window_->service().console().Snapshot(-2, true).queue);
    return titles;
  }
  std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (int row = 0; row < Queue()->count(); ++row)
      if (Queue()->item(row)->isSelected()) rows.push_back(row);
    return rows;
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const QRect rect = Queue()->visualItemRect(Queue()->item(row));
    QTest::mouseClick(Queue()->viewport(), Qt::LeftButton, modifiers, rect.center());
  }
  void Key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
  }
  void Start() {
    Find<QLineEdit>("EditPort")->setText(QString::number(FreePort()));
    QTest::mouseClick(Find<QPushButton>("btnStart"), Qt::LeftButton);
    ASSERT_TRUE(window_->IsListening());
  }

  testing::FixtureMeet meet_;
  RecordingPrompter prompter_;
  std::unique_ptr<TfrmGLMain> window_;
  std::vector<QString> opened_;
};

TEST_F(QueueEditingTest, EachAddSelectsOnlyItsOwnPages) {
  Open();
  QTest::mouseClick(Find<QPushButton>("btnAdd"), Qt::LeftButton);
  Choose("Bars");
  QTest::mouseClick(Find<QPushButton>("btnAdd"), Qt::LeftButton);
  EXPECT_EQ(SelectedRows(), std::vector<int>{1});
  EXPECT_TRUE(Find<QToolButton>("sbtnUp")->isEnabled()) << "one page selected: it can be moved";
  QTest::mouseClick(Find<QPushButton>("btnAddEvent"), Qt::LeftButton);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{2, 3, 4, 5, 6, 7}));
  // Remove right after an Add takes back that Add, never the pages composed before it.
  QTest::mouseClick(Find<QPushButton>("btnRemove"), Qt::LeftButton);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Vault", "Bars"}));
  EXPECT_TRUE(prompter_.prompts.empty());
}

TEST_F(QueueEditingTest, KeysComposeTheQueueAndAreNamedInTheTooltips) {
  Open();
  struct Case {
    const char* control;
    const char* key;
  };
  for (const Case& c : {Case{"btnAdd", "Ctrl+Return"}, Case{"btnAddEvent", "Ctrl+Shift+Return"},
                        Case{"btnRemove", "Del"}, Case{"sbtnUp", "Ctrl+Up"}, Case{"sbtnDown", "Ctrl+Down"}})
    EXPECT_TRUE(Find(c.control)->toolTip().contains(QString::fromLatin1(c.key))) << c.control << ": "
                                                                                 << Find(c.control)->toolTip().toStdString();

  QWidget* suffix = Find("EditSuffix");
  suffix->setFocus();
  Key(suffix, Qt::Key_Return, Qt::ControlModifier);                          // Add
  Key(suffix, Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);      // Add Each Event
  Key(suffix, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);      // the keypad's Enter: Add
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Vault", "Vault", "Bars", "AA", "Meet", "Team", "Rotations", "Vault"}));

  // In the queue: Ctrl+Up and Ctrl+Down move the selected page, Delete removes it.
  Queue()->setFocus();
  ClickRow(2);
  Key(Queue(), Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(), std::vector<int>{1});
  EXPECT_EQ(Titles()[1], "Bars");
  Key(Queue(), Qt::Key_Down, Qt::ControlModifier);
  Key(Queue(), Qt::Key_Down, Qt::ControlModifier);
  EXPECT_EQ(Titles()[3], "Bars");
  Key(Queue(), Qt::Key_Delete);
  EXPECT_EQ(Titles(), (std::vector<std::string>{"Vault", "Vault", "AA", "Meet", "Team", "Rotations", "Vault"}));
  // Delete elsewhere is the field's own key.
  suffix->setFocus();
  QTest::keyClicks(suffix, "ab");
  Key(suffix, Qt::Key_Home);
  Key(suffix, Qt::Key_Delete);
  EXPECT_EQ(Find<QLineEdit>("EditSuffix")->text(), "b");
  EXPECT_EQ(Titles().size(), 7u);
}

TEST_F(QueueEditingTest, EveryQueueEditIsUndoneAndRedoneWithTheKeys) {
  Open();
  const fs::path file = fs::temp_directory_path() / ("galvora-undo-" + std::to_string(::getpid()) + ".txt");
  using Titles_ = std::vector<std::string>;
  std::vector<Titles_> states = {Titles()};
  auto keep = [&] { states.push_back(Titles()); };
  QTest::mouseClick(Find<QPushButton>("btnAdd"), Qt::LeftButton);
  keep();  // {Vault}
  window_->SaveQueueFile(file);
  QTest::mouseClick(Find<QPushButton>("btnAddEvent"), Qt::LeftButton);
  keep();  // {Vault, Vault, Bars, AA, Meet, Team, Rotations}
  ClickRow(2);
  QTest::mouseClick(Find<QToolButton>("sbtnUp"), Qt::LeftButton);
  keep();  // Bars moved up
  ClickRow(3);
  QTest::mouseClick(Find<QToolButton>("sbtnDown"), Qt::LeftButton);
  keep();  // AA moved down
  ClickRow(0);
  ClickRow(1, Qt::ControlModifier);
  QTest::mouseClick(Find<QPushButton>("btnRemove"), Qt::LeftButton);
  keep();  // two removed
  window_->OpenQueueFile(file);
  keep();  // {Vault} again
  fs::remove(file);
  ASSERT_EQ(states.back(), Titles_{"Vault"});
  for (std::size_t i = 1; i < states.size(); ++i) ASSERT_NE(states[i], states[i - 1]) << i;

  Queue()->setFocus();
  for (std::size_t i = states.size() - 1; i > 0; --i) {
    Key(Queue(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Titles(), states[i - 1]) << "undo to state " << i - 1;
  }
  Key(Queue(), Qt::Key_Z, Qt::ControlModifier);  // nothing more to undo
  EXPECT_TRUE(Titles().empty());
  for (std::size_t i = 1; i < states.size(); ++i) {
    Key(Queue(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Titles(), states[i]) << "redo to state " << i;
  }
  // The selection comes back with the pages: undoing the Remove selects the two pages again.
  Key(Queue(), Qt::Key_Z, Qt::ControlModifier);
  Key(Queue(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1}));
  // A new edit after undo drops what could have been redone.
  QTest::mouseClick(Find<QPushButton>("btnAdd"), Qt::LeftButton);
  EXPECT_FALSE(window_->undoStack().canRedo());
  EXPECT_TRUE(prompter_.prompts.empty());
}

TEST_F(QueueEditingTest, RemovingEveryPageWhileServingIsAskedFirst) {
  Open();
  QTest::mouseClick(Find<QPushButton>("btnAddEvent"), Qt::LeftButton);
  const std::vector<std::string> all = Titles();
  Queue()->setFocus();
  Key(Queue(), Qt::Key_A, Qt::ControlModifier);  // select every page
  Start();
  Queue()->setFocus();  // Delete is the queue's key

  prompter_.answer = false;  // No: the pages stay
  Key(Queue(), Qt::Key_Delete);
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(prompter_.prompts[0].title, "Remove Pages");
  EXPECT_EQ(Titles(), all);
  // Fewer than every page: no question.
  ClickRow(0, Qt::ControlModifier);
  Key(Queue(), Qt::Key_Delete);
  EXPECT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_EQ(Titles(), std::vector<std::string>{"Vault"});
  prompter_.answer = true;  // Yes: the queue is emptied
  ClickRow(0);
  QTest::mouseClick(Find<QPushButton>("btnRemove"), Qt::LeftButton);
  EXPECT_EQ(prompter_.prompts.size(), 2u);
  EXPECT_TRUE(Titles().empty());
  // Not serving: emptying the queue is not asked.
  QTest::mouseClick(Find<QPushButton>("btnStop"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("btnAdd"), Qt::LeftButton);
  QTest::mouseClick(Find<QPushButton>("btnRemove"), Qt::LeftButton);
  EXPECT_EQ(prompter_.prompts.size(), 2u);
  EXPECT_TRUE(Titles().empty());
}

TEST_F(QueueEditingTest, AQueueItemTellsItsPageInWordsAndOpensIt) {
  Open();
  QTest::mouseClick(Find<QPushButton>("btnAddEvent"), Qt::LeftButton);
  const QString tip = Queue()->item(1)->toolTip();
  EXPECT_TRUE(tip.startsWith("Page 1: Bars\nRankings of Bars\nMeet: Spring Open\nSessions: all")) << tip.toStdString();
  ClickRow(1);
  QTest::mouseClick(Find<QToolButton>("sbtnUp"), Qt::LeftButton);
  EXPECT_TRUE(Queue()->item(0)->toolTip().startsWith("Page 0: Bars")) << "numbers follow the moves";

  // Not serving: a double-click says how to see the page.
  const QPoint aa = Queue()->visualItemRect(Queue()->item(2)).center();
  auto double_click = [this, aa] {  // press, release, then the second press that makes it double
    QTest::mouseClick(Queue()->viewport(), Qt::LeftButton, Qt::NoModifier, aa);
    QTest::mouseDClick(Queue()->viewport(), Qt::LeftButton, Qt::NoModifier, aa);
  };
  double_click();
  ASSERT_EQ(prompter_.prompts.size(), 1u);
  EXPECT_TRUE(opened_.empty());
  Start();
  double_click();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QStringLiteral("http://127.0.0.1:%1/?p=2").arg(window_->ListeningPort()));
  EXPECT_EQ(testing::HttpGet(window_->ListeningPort(), "/?p=2").status, 200);
}

}  // namespace
}  // namespace galvora::console
