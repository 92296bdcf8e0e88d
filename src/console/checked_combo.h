// TKLVcxCheckedCombo: a drop-down list of check boxes filled from one field of a row set, with a
// summary text ("None", the single item, "Multiple" or "All"), "Select All" and "Select None"
// buttons, and the checked items' value lists for page entries and SQL.
#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/row_set.h"
#include "queue/value_list.h"

class QToolButton;

namespace galvora::console {

class CheckedComboBox;

class TKLVcxCheckedCombo : public QWidget {
  Q_OBJECT

 public:
  explicit TKLVcxCheckedCombo(QWidget* parent = nullptr);
  ~TKLVcxCheckedCombo() override;

  // The rows the items come from. The items follow them only at the next Reload.
  void SetDataSet(RowSet rows);
  void ClearDataSet();  // no active data set: Reload and LocateItem do nothing
  bool HasDataSet() const { return data_.has_value(); }
  void SetDataField(std::string field) { data_field_ = std::move(field); }
  const std::string& DataField() const { return data_field_; }

  bool AllowNone() const { return allow_none_; }
  void SetAllowNone(bool allow);

  // Rebuilds the items from the row set when the field's values differ from the last rebuild
  // (every item then checked, or unchecked, as `check_all` says); when they are the same the
  // checks stay. Each item keeps its own row, so items with equal text keep their own values.
  void Reload(bool check_all);
  // Positions the row set on item `index`'s row.
  void LocateItem(int index);
  int CurrentRow() const { return current_row_; }  // -1 when not positioned
  // The named field of the current row; empty when there is none.
  std::string CurrentValue(std::string_view field) const;

  // The named field of every checked item, in item order, written in `form` (0 plain,
  // 1 single-quoted, 2 double-quoted; any other number as 0), joined by ",".
  std::string GetValueList(std::string_view field, int form);
  // The named field of every checked item, in item order (the combo ends on the last of them).
  std::vector<std::string> CheckedValues(std::string_view field);

  int Count() const { return static_cast<int>(items_.size()); }
  QString ItemText(int index) const;
  bool IsItemChecked(int index) const;
  void SetItemChecked(int index, bool checked);
  void CheckAll();
  void CheckNone();
  // All-checked mode: the text reads "All" and the state is All whatever is checked.
  void SetAllChecked(bool on);
  bool AllChecked() const { return all_checked_; }

  queue::SelectionState State() const { return state_; }
  const QString& Text() const { return text_; }

  // A click on item `index` of the list: alone it checks just that item, with Ctrl it toggles
  // it, with Shift it checks the range from the last clicked item.
  void ClickItem(int index, Qt::KeyboardModifiers modifiers);

  void ShowPopup();
  void HidePopup();
  bool IsPopupVisible() const;
  // The list shown in the drop-down (for tests and keyboard focus).
  QWidget* PopupList() const;

 signals:
  // After every change of the check states and after every Reload.
  void SelectChange();

 private:
  struct Item {
    QString text;
    std::vector<std::string> row;
    int row_index = 0;
    bool checked = false;
  };

  void SetChecked(int index, bool checked);  // no event
  void KeepOneChecked();                     // unless AllowNone: an empty selection checks item 0
  void Changed();                            // recompute the text, refresh the view, fire the event
  void UpdateText();
  void SyncView();
  int CheckedCount() const;

  CheckedComboBox* box_;
  QToolButton* select_all_;
  QToolButton* select_none_;
  std::optional<RowSet> data_;
  std::string data_field_;
  std::vector<Item> items_;
  std::vector<std::string> previous_values_;
  std::vector<std::string> item_columns_;  // the columns of the items' rows
  bool allow_none_ = false;
  bool reloading_ = false;
  bool all_checked_ = false;
  int anchor_ = -1;
  int current_row_ = -1;
  queue::SelectionState state_ = queue::SelectionState::kNone;
  QString text_ = QStringLiteral("None");

  friend class CheckedComboBox;
};

}  // namespace galvora::console
