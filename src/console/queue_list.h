// TQueueList: the page queue's list box. Several items may be selected; its horizontal scroll
// extent is set by the window (the widest entry measured), so long entries scroll into view.
#pragma once

#include <QListWidget>

namespace galvora::console {

class TQueueList : public QListWidget {
 public:
  explicit TQueueList(QWidget* parent = nullptr);

  void SetHorizontalExtent(int pixels);
  int HorizontalExtent() const { return extent_; }

 protected:
  void updateGeometries() override;

 private:
  int extent_ = 0;
};

}  // namespace galvora::console
