// TRadioGroup: a titled group of radio buttons laid out in columns, read and set by item index.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

namespace galvora::console {

class TRadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  TRadioGroup(const QString& title, const QStringList& items, int columns, QWidget* parent = nullptr);

  int ItemIndex() const { return buttons_.checkedId(); }  // -1 when none is checked
  void SetItemIndex(int index);                           // sets without a Clicked signal
  QAbstractButton* Button(int index) const { return buttons_.button(index); }

 signals:
  void Clicked(int index);  // the operator picked an item

 private:
  QButtonGroup buttons_;
};

}  // namespace galvora::console
