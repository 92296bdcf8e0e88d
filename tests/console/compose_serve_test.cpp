// A queue composed on the window: the demo's pages composed by hand equal the demo's queue, and
// a saved queue served by "galvora-live serve --queue" gives the pages the window serves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <filesystem>
#include <memory>

#include "app/app_process.h"
#include "console/checked_combo.h"
#include "console/console_fixture.h"
#include "console/console_start.h"
#include "console/gl_main.h"
#include "console/radio_group.h"
#include "data/database.h"
#include "demo/demo_files.h"
#include "queue/entry.h"
#include "queue/queue_file.h"
#include "web/web_harness.h"

namespace galvora::console {
namespace {

namespace fs = std::filesystem;

class ComposeDemoTest : public ::testing::Test {
 protected:
  ComposeDemoTest() : dir_(fs::temp_directory_path() / ("galvora-compose-demo-" + std::to_string(::getpid()))) {
    ClearSettings();
    fs::create_directories(dir_);
    files_ = demo::WriteSqliteDemo(dir_ / "demo.sqlite", demo::DemoOptions{.gymnasts = 120});
    WindowOptions options;
    const std::string uri = files_.database.string();
    options.db_uri = uri;
    options.server_name = QStringLiteral("demo");
    options.templates = testing::ShippedTemplates();
    options.bind = "127.0.0.1";
    window_ = std::make_unique<TfrmGLMain>(std::move(options), OpenScoringDatabase(uri), prompter_);
    window_->show();
  }
  ~ComposeDemoTest() override {
    window_.reset();
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  template <typename W = QWidget>
  W* Find(const char* name) {
    W* widget = window_->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // The operator's click (the window may reach beyond the small offscreen screen, where a
  // synthesized mouse event would miss).
  void Click(const char* button) { Find<QAbstractButton>(button)->click(); }
  void ClickRadio(const char* group, int index) {
    Find<TRadioGroup>(group)->Button(index)->click();
  }
  void SetChecked(const char* box, bool on) {
    if (Find<QCheckBox>(box)->isChecked() != on) Click(box);
  }
  void Suffix(const char* text) { Find<QLineEdit>("EditSuffix")->setText(QString::fromLatin1(text)); }
  void PickMeet(int picker, int meet_id) {
    auto* box = Find<QComboBox>(("dblcboMeet" + std::to_string(picker)).c_str());
    box->setCurrentIndex(box->findData(meet_id));
  }
  void Choose(int index) { Find<QComboBox>("cboEvents")->setCurrentIndex(index); }
  void Pick(const char* combo, const QString& text) {
    auto* box = Find<TKLVcxCheckedCombo>(combo);
    for (int i = 0; i < box->Count(); ++i)
      if (box->ItemText(i) == text) return box->ClickItem(i, Qt::NoModifier);
    ADD_FAILURE() << combo << " has no " << text.toStdString();
  }
  // The demo's pages are built with the group in the title and exhibition athletes included.
  void DemoDefaults(int meet_id) {
    PickMeet(1, meet_id);
    SetChecked("chkNCAA", false);
    SetChecked("chkShowGroup", true);
    SetChecked("chkIncExhib", true);
    Suffix("");
    // "Select All" on the sessions (a reload over the same values keeps the operator's checks).
    Find<TKLVcxCheckedCombo>("chkcboSession")->findChild<QAbstractButton*>(QStringLiteral("SelectAll"))->click();
  }

  fs::path dir_;
  demo::DemoFiles files_;
  RecordingPrompter prompter_;
  std::unique_ptr<TfrmGLMain> window_;
};

// The demo's pages of the first event group of day 1, composed by pointing and clicking.
TEST_F(ComposeDemoTest, ComposedPagesEqualTheDemoQueue) {
  const std::vector<std::string> demo = queue::ReadQueueFile(files_.queue);
  DemoDefaults(1);
  auto* choices = Find<QComboBox>("cboEvents");
  const int apparatus = choices->count() - 4;
  for (int i = 0; i < apparatus + 2; ++i) {  // each apparatus, "AA", "Meet"
    Choose(i);
    Click("btnAdd");
  }
  Choose(apparatus + 2);  // "Team"
  Find<QLineEdit>("EditCount")->setText("3");
  Suffix("by Gym");
  Click("btnAdd");
  ClickRadio("rgrpDesignate", 1);
  ClickRadio("rgrpTeam", 0);
  Suffix("by Team");
  Click("btnAdd");
  ClickRadio("rgrpDesignate", 2);
  Find<QLineEdit>("EditAA")->setText("3");
  Suffix("by AA");
  Click("btnAdd");

  // Rotation status of the demo's first session, by squad and by rotation.
  const std::string session = queue::EntryField(demo[window_->QueueEntries().size()], 5);  // 'N'
  Choose(apparatus + 3);
  Pick("chkcboSession", QString::fromStdString(session.substr(1, session.size() - 2)));
  SetChecked("chkBySquad", true);
  SetChecked("chkShowGym", true);
  Suffix("by Squad");
  Click("btnAdd");
  SetChecked("chkBySquad", false);
  Suffix("by Rotation");
  Click("btnAdd");

  const std::size_t first_group_pages = window_->QueueEntries().size();

  // One level; one age group of a level; combined rankings of both days at 50% each.
  std::vector<std::string> middle;
  {
    const std::size_t before = window_->QueueEntries().size();
    DemoDefaults(1);
    ClickRadio("rgrpDesignate", 0);
    std::size_t combined = 0;
    while (combined < demo.size() && !queue::EntryField(demo[combined], 1).ends_with(" Combined")) ++combined;
    ASSERT_GE(combined, 2u);
    ASSERT_LT(combined, demo.size());
    const std::string level_page = demo[combined - 2];
    const std::string age_page = demo[combined - 1];
    const auto unquote = [](const std::string& text) { return QString::fromStdString(text.substr(1, text.size() - 2)); };
    Choose(0);
    Pick("chkcboLevels", unquote(queue::EntryField(level_page, 6)));
    Suffix(("Level " + unquote(queue::EntryField(level_page, 6)).toStdString()).c_str());
    Click("btnAdd");
    Choose(apparatus);
    const QString age_level = unquote(queue::EntryField(age_page, 6));
    Pick("chkcboLevels", age_level);
    Find<TKLVcxCheckedCombo>("chkcboAges")->ClickItem(0, Qt::NoModifier);
    Suffix(("Level " + age_level.toStdString() + " age group").c_str());
    Click("btnAdd");
    Find<TKLVcxCheckedCombo>("chkcboLevels")->CheckAll();
    Find<QSpinBox>("EditPct1")->setValue(50);
    SetChecked("chkMeet2", true);
    PickMeet(2, 2);
    Find<QSpinBox>("EditPct2")->setValue(50);
    Suffix("Combined");
    for (const int choice : {apparatus, 0, apparatus + 1}) {
      Choose(choice);
      Click("btnAdd");
    }
    SetChecked("chkMeet2", false);
    Find<QSpinBox>("EditPct1")->setValue(100);
    const std::vector<std::string> all = window_->QueueEntries();
    middle.assign(all.begin() + static_cast<long>(before), all.end());
  }
  ASSERT_EQ(middle.size(), 5u);

  // Live day 2 and the international meet: each apparatus, "AA" and "Meet".
  const std::size_t before_days = window_->QueueEntries().size();
  std::vector<std::string> later;
  for (const int meet : {2, 3}) {
    DemoDefaults(meet);
    Suffix(meet == 2 ? "Day 2" : "Intl");
    const int count = Find<QComboBox>("cboEvents")->count() - 2;
    for (int i = 0; i < count; ++i) {
      Choose(i);
      Click("btnAdd");
    }
  }
  EXPECT_TRUE(prompter_.prompts.empty()) << prompter_.prompts[0].text.toStdString();
  const std::vector<std::string> composed = window_->QueueEntries();
  ASSERT_GE(demo.size(), composed.size());
  for (std::size_t i = 0; i < first_group_pages; ++i) EXPECT_EQ(composed[i], demo[i]) << "page " << i;
  // The demo's queue ends with the pages of one level, one age group, the combined pages and
  // the pages of the two other meets.
  const std::size_t tail = composed.size() - first_group_pages;
  for (std::size_t i = 0; i < tail; ++i)
    EXPECT_EQ(composed[first_group_pages + i], demo[demo.size() - tail + i]) << "page " << first_group_pages + i;
  EXPECT_GT(composed.size() - before_days, 4u) << "day 2 and the international meet";
}

TEST_F(ComposeDemoTest, ASavedQueueServesTheSamePagesHeadless) {
  Click("btnAddEvent");
  Choose(0);
  Pick("chkcboSession", Find<TKLVcxCheckedCombo>("chkcboSession")->ItemText(0));
  Suffix("Session");
  Click("btnAdd");
  const fs::path saved = dir_ / "composed.txt";
  window_->SaveQueueFile(saved);
  const int pages = static_cast<int>(window_->QueueEntries().size());
  ASSERT_GT(pages, 8);

  const int window_port = FreePort();
  Find<QLineEdit>("EditPort")->setText(QString::number(window_port));
  Click("btnStart");
  ASSERT_TRUE(window_->IsListening());
  const int serve_port = FreePort();
  testing::AppProcess serve({"serve", "--db", files_.database.string(), "--queue", saved.string(), "--port",
                             std::to_string(serve_port), "--bind", "127.0.0.1"},
                            dir_ / "serve");
  ASSERT_TRUE(WaitForListener(serve_port, serve)) << serve.Stderr();
  for (int p = -1; p < pages; ++p) {
    const std::string target = "/?p=" + std::to_string(p);
    const testing::HttpResult want = testing::HttpGet(serve_port, target);
    const testing::HttpResult got = testing::HttpGet(window_port, target);
    EXPECT_EQ(got.status, 200) << target;
    EXPECT_EQ(got.status, want.status) << target;
    EXPECT_EQ(got.body, want.body) << target;
  }
  serve.Signal(SIGTERM);
  EXPECT_EQ(serve.Wait(), 0);
  Click("btnStop");
}

}  // namespace
}  // namespace galvora::console
