/*
 * Shows a data set as a drop-down list of check boxes under a one-line summary. SetDataSet only
 * stores the rows; Reload turns them into items_, which holds the checks and a copy of each row.
 * Clicks and keys reach ClickItem through the box's event filter, and the two buttons call
 * CheckAll and CheckNone. These edit items_ and end in Changed, which derives the summary, copies
 * the checks into the list model and emits SelectChange.
 */
#include "console/checked_combo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace galvora::console {

// The drop-down part: a combo box whose label shows the summary text and whose list keeps
// open while items are clicked (a click outside it, Escape or the arrow closes it).
class CheckedComboBox : public QComboBox {
 public:
  explicit CheckedComboBox(TKLVcxCheckedCombo* owner) : QComboBox(owner), owner_(owner) {
    setItemDelegate(new QStyledItemDelegate(this));  // shows each item's check box
    setMaxVisibleItems(200);
    // Installed after the list's own container: this filter sees the clicks first.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
  }

  void showPopup() override {
    pressed_in_list_ = false;  // the press that opened the list was on the combo
    QComboBox::showPopup();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // initStyleOption fills in the current item's text and icon, which say nothing of the checks,
    // so both are replaced.
    option.currentText = owner_->text_;
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
  }

  // The wheel would only move an invisible current item.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == view()->viewport()) {
      switch (event->type()) {
        case QEvent::MouseButtonRelease: {
          // Only a release whose press was on the list is a click on an item: the release of
          // the press that opened the list lands on it too.
          const bool click = pressed_in_list_;
          pressed_in_list_ = false;
          const auto* mouse = static_cast<QMouseEvent*>(event);
          const QModelIndex index = view()->indexAt(mouse->position().toPoint());
          if (click && index.isValid() && mouse->button() == Qt::LeftButton)
            owner_->ClickItem(index.row(), mouse->modifiers());
          return true;  // the list stays open
        }
        case QEvent::MouseButtonPress:
        // The second press of two quick clicks arrives as a double click; without this case its
        // release would not count and that click would be lost.
        case QEvent::MouseButtonDblClick: {
          const auto* mouse = static_cast<QMouseEvent*>(event);
          pressed_in_list_ = mouse->button() == Qt::LeftButton;
          const QModelIndex index = view()->indexAt(mouse->position().toPoint());
          // The view never sees this press, so the current item, which Space acts on, is moved
          // here.
          if (index.isValid()) view()->setCurrentIndex(index);
          return true;
        }
        default:
          break;
      }
    } else if (watched == view() && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Space) {
        owner_->ClickItem(view()->currentIndex().row(), Qt::ControlModifier);
        return true;
      }
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QApplication::beep();  // the list does not close on Enter
        return true;
      }
    }
    return QComboBox::eventFilter(watched, event);
  }

 private:
  TKLVcxCheckedCombo* owner_;
  bool pressed_in_list_ = false;
};

namespace {

// The buttons' glyphs: a ticked box ("Select All") and an empty box ("Select None").
QIcon Glyph(bool ticked) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(60, 60, 60), 1.2));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(2.5, 2.5, 11, 11));
  if (ticked) {
    QPainterPath tick;
    tick.moveTo(4.5, 8.5);
    tick.lineTo(7, 11);
    tick.lineTo(11.5, 5);
    painter.setPen(QPen(QColor(20, 110, 40), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
  }
  return QIcon(pixmap);
}

QToolButton* GlyphButton(QWidget* parent, bool ticked, const QString& hint) {
  auto* button = new QToolButton(parent);
  button->setIcon(Glyph(ticked));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

queue::ValueListForm FormOf(int form) {
  switch (form) {
    case 1: return queue::ValueListForm::kSingleQuoted;
    case 2: return queue::ValueListForm::kDoubleQuoted;
    default: return queue::ValueListForm::kPlain;
  }
}

}  // namespace

TKLVcxCheckedCombo::TKLVcxCheckedCombo(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  box_ = new CheckedComboBox(this);
  box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box_->setMinimumContentsLength(8);
  layout->addWidget(box_, 1);
  select_all_ = GlyphButton(this, true, QStringLiteral("Select All"));
  select_none_ = GlyphButton(this, false, QStringLiteral("Select None"));
  select_all_->setObjectName(QStringLiteral("SelectAll"));
  select_none_->setObjectName(QStringLiteral("SelectNone"));
  layout->addWidget(select_all_);
  layout->addWidget(select_none_);
  select_none_->setVisible(false);
  setFocusProxy(box_);
  connect(select_all_, &QToolButton::clicked, this, [this] { CheckAll(); });
  connect(select_none_, &QToolButton::clicked, this, [this] { CheckNone(); });
}

TKLVcxCheckedCombo::~TKLVcxCheckedCombo() = default;

void TKLVcxCheckedCombo::SetDataSet(RowSet rows) { data_ = std::move(rows); }

// The items and their checks stay, and CheckedValues still reads them from their own row copies;
// CurrentValue gives an empty string until a data set is stored and loaded again.
void TKLVcxCheckedCombo::ClearDataSet() {
  data_.reset();
  current_row_ = -1;
}

void TKLVcxCheckedCombo::SetAllowNone(bool allow) {
  if (allow == allow_none_) return;
  allow_none_ = allow;
  select_none_->setVisible(allow);
  if (!allow && CheckedCount() == 0 && !items_.empty()) SetItemChecked(0, true);
}

// Rebuilds the items only when the field's values differ from the last load in content, order or
// number. With A, B, C loaded and B ticked, another A, B, C keeps B ticked, while A, C, B starts
// afresh with check_all deciding the checks.
void TKLVcxCheckedCombo::Reload(bool check_all) {
  if (reloading_ || data_field_.empty() || !data_) return;
  const int column = data_->Column(data_field_);
  // Thrown before reloading_ is set; the flag would otherwise stay true and block later reloads.
  if (column < 0) throw std::invalid_argument("Field '" + data_field_ + "' not found");
  reloading_ = true;
  std::vector<std::string> values;
  values.reserve(data_->rows.size());
  for (const auto& row : data_->rows) values.push_back(row[column]);
  if (values != previous_values_) {
    previous_values_ = std::move(values);
    item_columns_ = data_->columns;
    items_.clear();
    for (std::size_t i = 0; i < data_->rows.size(); ++i)
      items_.push_back({QString::fromStdString(previous_values_[i]), data_->rows[i], static_cast<int>(i), check_all});
    if (!check_all) KeepOneChecked();
    anchor_ = -1;
  } else {
    // Same items: the checks stay, the rows behind them are the new ones.
    item_columns_ = data_->columns;
    for (std::size_t i = 0; i < items_.size(); ++i) items_[i].row = data_->rows[i];
  }
  current_row_ = data_->rows.empty() ? -1 : 0;
  // Cleared before Changed: with one item ticked, UpdateText calls LocateItem, which does nothing
  // while reloading_ is set, and the current row would stay at 0.
  reloading_ = false;
  Changed();
}

void TKLVcxCheckedCombo::LocateItem(int index) {
  if (reloading_ || data_field_.empty() || !data_) return;
  if (index < 0 || index >= Count()) return;
  const int row = items_[index].row_index;
  // SetDataSet may have stored a shorter data set since the items were built.
  if (row < static_cast<int>(data_->rows.size())) current_row_ = row;
}

std::string TKLVcxCheckedCombo::CurrentValue(std::string_view field) const {
  if (!data_ || current_row_ < 0 || current_row_ >= static_cast<int>(data_->rows.size())) return {};
  const int column = data_->Column(field);
  return column < 0 ? std::string() : data_->rows[current_row_][column];
}

std::string TKLVcxCheckedCombo::GetValueList(std::string_view field, int form) {
  return queue::FormatValueList(CheckedValues(field), FormOf(form));
}

// Gives the values in list order. The field is looked up at the first ticked item, so an unknown
// field throws only when something is ticked. While a data set is stored, LocateItem also moves
// the current row along, ending at the last ticked item it can find there.
std::vector<std::string> TKLVcxCheckedCombo::CheckedValues(std::string_view field) {
  std::vector<std::string> values;
  int column = -1;
  for (int i = 0; i < Count(); ++i) {
    if (!items_[i].checked) continue;
    if (column < 0) {
      // The columns saved by Reload belong to the items' copied rows; those in data_ may already
      // be of another data set.
      column = RowSet{item_columns_, {}}.Column(field);
      if (column < 0) throw std::invalid_argument("Field '" + std::string(field) + "' not found");
    }
    LocateItem(i);
    values.push_back(items_[i].row[column]);
  }
  return values;
}

QString TKLVcxCheckedCombo::ItemText(int index) const {
  return index >= 0 && index < Count() ? items_[index].text : QString();
}

bool TKLVcxCheckedCombo::IsItemChecked(int index) const {
  return index >= 0 && index < Count() && items_[index].checked;
}

// Unticking the last ticked item can move the tick: with only the third of three items ticked and
// an empty selection not allowed, SetItemChecked(2, false) leaves the first one ticked.
void TKLVcxCheckedCombo::SetItemChecked(int index, bool checked) {
  if (index < 0 || index >= Count()) return;
  SetChecked(index, checked);
  KeepOneChecked();
  Changed();
}

void TKLVcxCheckedCombo::CheckAll() {
  for (auto& item : items_) item.checked = true;
  Changed();
}

void TKLVcxCheckedCombo::CheckNone() {
  for (auto& item : items_) item.checked = false;
  KeepOneChecked();
  Changed();
}

// Turning this off unticks nothing; it only lets the summary follow the item checks again.
void TKLVcxCheckedCombo::SetAllChecked(bool on) {
  if (on == all_checked_) return;
  all_checked_ = on;
  if (on) CheckAll();
  else Changed();
}

// A plain click ticks this item alone, Ctrl toggles it, and Shift ticks the run from the anchor
// without unticking others. After a click on item 2, Shift on item 5 ticks 2 to 5 and makes 5 the
// new anchor.
void TKLVcxCheckedCombo::ClickItem(int index, Qt::KeyboardModifiers modifiers) {
  if (index < 0 || index >= Count()) return;
  if (modifiers & Qt::ShiftModifier) {
    // anchor_ is -1 after a rebuild, so the run then starts at item 0.
    const int anchor = std::clamp(anchor_, 0, Count() - 1);
    for (int i = std::min(anchor, index); i <= std::max(anchor, index); ++i) items_[i].checked = true;
  } else {
    const bool checked = (modifiers & Qt::ControlModifier) ? !items_[index].checked : true;
    if (!(modifiers & Qt::ControlModifier))
      for (auto& item : items_) item.checked = false;
    items_[index].checked = checked;
    if (!allow_none_ && CheckedCount() == 0) items_[index].checked = true;  // the last check stays
  }
  anchor_ = index;
  Changed();
}

void TKLVcxCheckedCombo::ShowPopup() { box_->showPopup(); }
void TKLVcxCheckedCombo::HidePopup() { box_->hidePopup(); }
bool TKLVcxCheckedCombo::IsPopupVisible() const { return box_->view()->isVisible(); }
QWidget* TKLVcxCheckedCombo::PopupList() const { return box_->view(); }

void TKLVcxCheckedCombo::SetChecked(int index, bool checked) { items_[index].checked = checked; }

void TKLVcxCheckedCombo::KeepOneChecked() {
  if (!allow_none_ && !items_.empty() && CheckedCount() == 0) items_[0].checked = true;
}

// The signal goes out last, so that connected slots find the text, the state and the list already
// in step with the checks.
void TKLVcxCheckedCombo::Changed() {
  UpdateText();
  SyncView();
  emit SelectChange();
}

void TKLVcxCheckedCombo::UpdateText() {
  // A single tick is tested before a full count: a list whose only item is ticked shows that
  // item's text, not "All".
  const int checked = CheckedCount();
  if (checked == 0) {
    text_ = QStringLiteral("None");
    state_ = queue::SelectionState::kNone;
  } else if (checked == 1) {
    const auto it = std::find_if(items_.begin(), items_.end(), [](const Item& item) { return item.checked; });
    text_ = it->text;
    state_ = queue::SelectionState::kSingle;
    // The one ticked item becomes the current row, so CurrentValue reads from it.
    LocateItem(static_cast<int>(it - items_.begin()));
  } else if (checked == Count()) {
    text_ = QStringLiteral("All");
    state_ = queue::SelectionState::kAll;
  } else {
    text_ = QStringLiteral("Multiple");
    state_ = queue::SelectionState::kMultiple;
  }
  // Overrides the text and state worked out from the count; the items' own checks are untouched.
  if (all_checked_) {
    text_ = QStringLiteral("All");
    state_ = queue::SelectionState::kAll;
  }
  box_->setToolTip(text_);
}

// Rebuilds the model only when the number of items or a text differs, so a mere change of checks
// keeps the current item that the keyboard works from.
void TKLVcxCheckedCombo::SyncView() {
  auto* model = qobject_cast<QStandardItemModel*>(box_->model());
  if (model->rowCount() != Count() ||
      std::any_of(items_.begin(), items_.end(), [&, i = 0](const Item& item) mutable {
        return model->item(i++)->text() != item.text;
      })) {
    model->clear();
    for (const auto& item : items_) {
      auto* row = new QStandardItem(item.text);
      // Without the user-checkable flag the delegate draws the box from the check state but does
      // not toggle it, so the model cannot drift from items_.
      row->setFlags(Qt::ItemIsEnabled);
      model->appendRow(row);
    }
  }
  for (int i = 0; i < Count(); ++i)
    model->item(i)->setData(items_[i].checked ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  box_->update();
}

int TKLVcxCheckedCombo::CheckedCount() const {
  return static_cast<int>(std::count_if(items_.begin(), items_.end(), [](const Item& item) { return item.checked; }));
}

}  // namespace galvora::console
