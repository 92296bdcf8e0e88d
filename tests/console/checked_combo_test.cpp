// The checked combo: summary text and state, clicks in its list, reloads, value lists.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "console/checked_combo.h"

namespace galvora::console {
namespace {

using queue::SelectionState;

RowSet Rows(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
  return RowSet{std::move(columns), std::move(rows)};
}

RowSet Levels(std::initializer_list<const char*> levels) {
  RowSet set{{"Events", "Level"}, {}};
  for (const char* level : levels) set.rows.push_back({"1", level});
  return set;
}

// A combo over `rows`, reloaded with every item checked.
struct Combo {
  explicit Combo(RowSet rows, const std::string& field = "Level") {
    combo.SetDataSet(std::move(rows));
    combo.SetDataField(field);
    combo.Reload(true);
  }
  std::vector<int> Checked() const {
    std::vector<int> checked;
    for (int i = 0; i < combo.Count(); ++i)
      if (combo.IsItemChecked(i)) checked.push_back(i);
    return checked;
  }
  void Click(int item, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    auto* list = static_cast<QAbstractItemView*>(combo.PopupList());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, list->visualRect(list->model()->index(item, 0)).center());
  }
  TKLVcxCheckedCombo combo;
};

TEST(CheckedCombo, SummaryTextAndStateFollowTheChecks) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> levels;
    std::vector<int> checked;
    bool allow_none;
    const char* text;
    SelectionState state;
  };
  const Case cases[] = {
      {"one of three", {"5", "6", "7"}, {1}, false, "6", SelectionState::kSingle},
      {"two of three", {"5", "6", "7"}, {0, 2}, false, "Multiple", SelectionState::kMultiple},
      {"every item", {"5", "6", "7"}, {0, 1, 2}, false, "All", SelectionState::kAll},
      {"the only item", {"5"}, {0}, false, "5", SelectionState::kSingle},
      {"nothing, allowed", {"5", "6"}, {}, true, "None", SelectionState::kNone},
      {"nothing, not allowed", {"5", "6"}, {}, false, "5", SelectionState::kSingle},
      {"an empty list", {}, {}, false, "None", SelectionState::kNone},
  };
  for (const Case& c : cases) {
    Combo combo(Levels(c.levels));
    combo.combo.SetAllowNone(c.allow_none);
    combo.combo.CheckNone();
    for (int i : c.checked) combo.combo.ClickItem(i, i == c.checked.front() ? Qt::NoModifier : Qt::ControlModifier);
    EXPECT_EQ(combo.combo.Text().toStdString(), c.text) << c.name;
    EXPECT_EQ(combo.combo.State(), c.state) << c.name;
  }
}

TEST(CheckedCombo, ValueListsInEachForm) {
  Combo combo(Rows({"Name", "ID"}, {{"O'Brien", "4"}, {"Lee", "5"}, {"Smith", "6"}}), "Name");
  combo.combo.SetItemChecked(1, false);
  EXPECT_EQ(combo.combo.GetValueList("Name", 0), "O'Brien,Smith");
  EXPECT_EQ(combo.combo.GetValueList("Name", 1), "'O''Brien','Smith'");
  EXPECT_EQ(combo.combo.GetValueList("Name", 2), "\"O'Brien\",\"Smith\"");
  EXPECT_EQ(combo.combo.GetValueList("Name", 7), "O'Brien,Smith");
  EXPECT_EQ(combo.combo.GetValueList("id", 0), "4,6");  // another field of the same rows

  Combo levels(Levels({"5", "6", "7"}));
  levels.Click(1);
  EXPECT_EQ(levels.combo.GetValueList("Level", 1), "'6'");
  levels.combo.SetAllowNone(true);
  levels.combo.CheckNone();
  EXPECT_EQ(levels.combo.GetValueList("Level", 1), "");
  EXPECT_THROW(combo.combo.GetValueList("Missing", 0), std::invalid_argument);
}

TEST(CheckedCombo, ClicksInTheOpenList) {
  Combo combo(Levels({"1", "2", "3", "4", "5", "6", "7"}));
  combo.combo.show();
  combo.combo.ShowPopup();
  ASSERT_TRUE(combo.combo.IsPopupVisible());
  QSignalSpy changes(&combo.combo, &TKLVcxCheckedCombo::SelectChange);

  combo.Click(2);  // a plain click checks exactly that item
  EXPECT_EQ(combo.Checked(), (std::vector<int>{2}));
  EXPECT_TRUE(combo.combo.IsPopupVisible()) << "the list stays open on item clicks";
  combo.Click(2, Qt::ControlModifier);  // the last checked item cannot be unchecked
  EXPECT_EQ(combo.Checked(), (std::vector<int>{2}));
  combo.Click(6, Qt::ControlModifier);
  combo.Click(1, Qt::ControlModifier);
  combo.Click(2, Qt::ControlModifier);  // Ctrl toggles
  EXPECT_EQ(combo.Checked(), (std::vector<int>{1, 6}));
  combo.Click(4, Qt::ShiftModifier);  // a range from the last click, nothing unchecked
  EXPECT_EQ(combo.Checked(), (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(combo.combo.Text(), "Multiple");
  combo.Click(0, Qt::ShiftModifier);  // backwards from the last click
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0, 1, 2, 3, 4, 6}));
  EXPECT_EQ(changes.count(), 7);
  combo.combo.HidePopup();
  EXPECT_FALSE(combo.combo.IsPopupVisible());
}

// The list opened with the mouse, as an operator does: the press on the combo (or its arrow)
// opens it and its release lands on the list, which must not count as a click on an item.
TEST(CheckedCombo, OpeningTheListWithTheMouseKeepsTheChecks) {
  Combo combo(Levels({"1", "2", "3", "4"}));
  combo.combo.SetItemChecked(3, false);  // "Multiple": 1, 2, 3
  combo.combo.resize(200, combo.combo.sizeHint().height());
  combo.combo.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&combo.combo));
  QWidget* box = combo.combo.PopupList()->parentWidget();
  while (box && !box->inherits("QComboBox")) box = box->parentWidget();
  ASSERT_NE(box, nullptr);
  auto* list = static_cast<QAbstractItemView*>(combo.combo.PopupList());
  // The pointer's path in the window's own coordinates, through the platform as real input is.
  auto at = [](QWidget* widget, QPoint point) { return widget->mapTo(widget->window(), point); };
  const QPoint places[] = {box->rect().center(), QPoint(box->width() - 6, box->height() / 2)};  // text, arrow
  for (const QPoint place : places) {
    QWindow* window = combo.combo.windowHandle();
    QTest::mousePress(window, Qt::LeftButton, {}, at(box, place));
    ASSERT_TRUE(QTest::qWaitFor([&] { return combo.combo.IsPopupVisible(); }));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(box, place));
    EXPECT_TRUE(combo.combo.IsPopupVisible()) << "the list stays open after the click that opened it";
    EXPECT_EQ(combo.Checked(), (std::vector<int>{0, 1, 2})) << "opening the list changed the checks";
    EXPECT_EQ(combo.combo.Text(), "Multiple");
    combo.combo.HidePopup();
  }

  // Clicks on the open list's items still work, with the same real events.
  QWindow* window = combo.combo.windowHandle();
  QTest::mouseClick(window, Qt::LeftButton, {}, at(box, box->rect().center()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return combo.combo.IsPopupVisible(); }));
  QWindow* popup = list->window()->windowHandle();
  ASSERT_NE(popup, nullptr);
  auto item = [&](int row) { return at(list->viewport(), list->visualRect(list->model()->index(row, 0)).center()); };
  QTest::mouseClick(popup, Qt::LeftButton, {}, item(3));
  EXPECT_EQ(combo.Checked(), (std::vector<int>{3}));
  QTest::mouseClick(popup, Qt::LeftButton, Qt::ControlModifier, item(1));
  EXPECT_EQ(combo.Checked(), (std::vector<int>{1, 3}));
  EXPECT_TRUE(combo.combo.IsPopupVisible());
  combo.combo.HidePopup();
}

TEST(CheckedCombo, ShiftClickBeforeAnyClickStartsAtTheFirstItem) {
  Combo combo(Levels({"1", "2", "3", "4", "5"}));
  combo.combo.SetItemChecked(4, false);
  combo.combo.SetItemChecked(3, false);
  combo.combo.SetItemChecked(0, false);
  combo.combo.ClickItem(2, Qt::ShiftModifier);
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0, 1, 2}));
}

TEST(CheckedCombo, ReloadKeepsChecksOverTheSameValues) {
  Combo combo(Levels({"5", "6", "7"}));
  QSignalSpy changes(&combo.combo, &TKLVcxCheckedCombo::SelectChange);
  combo.combo.SetItemChecked(0, false);
  combo.combo.SetDataSet(Levels({"5", "6", "7"}));
  combo.combo.Reload(true);
  EXPECT_EQ(combo.Checked(), (std::vector<int>{1, 2}));

  combo.combo.SetDataSet(Levels({"5", "6", "7", "8"}));  // changed: every item checked
  combo.combo.Reload(true);
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0, 1, 2, 3}));
  combo.combo.SetDataSet(Levels({"8", "9"}));  // changed, unchecked: the first stays checked
  combo.combo.Reload(false);
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0}));
  EXPECT_EQ(changes.count(), 4);  // the check change and every reload

  combo.combo.ClearDataSet();  // no data: nothing happens
  combo.combo.Reload(true);
  EXPECT_EQ(combo.combo.Count(), 2);
  EXPECT_EQ(changes.count(), 4);
}

TEST(CheckedCombo, ItemsWithTheSameTextKeepTheirOwnRows) {
  // Two gyms with one short name: each item reads its own gym.
  Combo combo(Rows({"Short_Name", "GymID"}, {{"Elite", "7"}, {"Elite", "9"}, {"Apex", "3"}}), "Short_Name");
  combo.combo.SetItemChecked(2, false);
  EXPECT_EQ(combo.combo.GetValueList("GymID", 0), "7,9");
  combo.combo.ClickItem(1, Qt::NoModifier);
  EXPECT_EQ(combo.combo.CurrentValue("GymID"), "9");  // Single positions the rows on its item

  // Same texts again, other IDs behind them: the checks stay, the values are the new ones.
  combo.combo.SetDataSet(Rows({"Short_Name", "GymID"}, {{"Elite", "17"}, {"Elite", "19"}, {"Apex", "13"}}));
  combo.combo.Reload(true);
  EXPECT_EQ(combo.Checked(), (std::vector<int>{1}));
  EXPECT_EQ(combo.combo.GetValueList("GymID", 0), "19");
}

TEST(CheckedCombo, AllowNoneAndTheButtons) {
  Combo combo(Levels({"5", "6", "7"}));
  auto* select_all = combo.combo.findChild<QToolButton*>("SelectAll");
  auto* select_none = combo.combo.findChild<QToolButton*>("SelectNone");
  combo.combo.show();
  EXPECT_EQ(select_all->toolTip(), "Select All");
  EXPECT_FALSE(select_none->isVisible());

  combo.combo.CheckNone();  // not allowed: the first item stays
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0}));
  QTest::mouseClick(select_all, Qt::LeftButton);
  EXPECT_EQ(combo.combo.State(), SelectionState::kAll);

  combo.combo.SetAllowNone(true);
  ASSERT_TRUE(select_none->isVisible());
  QTest::mouseClick(select_none, Qt::LeftButton);
  EXPECT_EQ(combo.combo.State(), SelectionState::kNone);
  combo.combo.SetAllowNone(false);  // an empty selection is not kept
  EXPECT_EQ(combo.Checked(), (std::vector<int>{0}));
  EXPECT_FALSE(select_none->isVisible());
}

TEST(CheckedCombo, AllCheckedMode) {
  Combo combo(Levels({"1", "2", "3", "4", "5"}));
  combo.combo.CheckNone();
  combo.combo.SetItemChecked(3, true);
  EXPECT_EQ(combo.combo.State(), SelectionState::kMultiple);
  combo.combo.SetAllChecked(true);
  EXPECT_EQ(combo.Checked().size(), 5u);
  EXPECT_EQ(combo.combo.Text(), "All");
  combo.combo.SetItemChecked(1, false);  // whatever is checked, the mode reads All
  EXPECT_EQ(combo.combo.State(), SelectionState::kAll);
  combo.combo.SetAllChecked(false);
  EXPECT_EQ(combo.combo.State(), SelectionState::kMultiple);  // the checks stayed as they were
  combo.combo.CheckAll();
  EXPECT_EQ(combo.combo.Text(), "All");
}

}  // namespace
}  // namespace galvora::console
