/*
 * Gives each radio button its item position as its id, so the index read, set and signalled is the
 * same number.
 */
#include "console/radio_group.h"

#include <QGridLayout>
#include <QRadioButton>

namespace galvora::console {

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent)
    : QGroupBox(title, parent) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(6, 2, 6, 4);
  layout->setVerticalSpacing(2);
  // Rounded up: 7 items in 3 columns give 3 rows, and item 4 lands in row 1, column 1. columns
  // must be at least 1.
  const int rows = (static_cast<int>(items.size()) + columns - 1) / columns;
  for (int i = 0; i < items.size(); ++i) {
    auto* button = new QRadioButton(items[i], this);
    buttons_.addButton(button, i);
    layout->addWidget(button, i % rows, i / rows);  // filled column by column
  }
  connect(&buttons_, &QButtonGroup::idClicked, this, &TRadioGroup::Clicked);
}

void TRadioGroup::SetItemIndex(int index) {
  // An index without a button, such as -1, leaves the current choice as it is.
  if (QAbstractButton* button = buttons_.button(index)) button->setChecked(true);
}

}  // namespace galvora::console
