/*
 * Scrolls by an extent held in pixels instead of the width Qt works out, and applies it again at
 * every geometry update.
 */
#include "console/queue_list.h"

#include <QScrollBar>

#include <algorithm>

namespace galvora::console {

TQueueList::TQueueList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUniformItemSizes(true);
  setTextElideMode(Qt::ElideNone);
}

void TQueueList::SetHorizontalExtent(int pixels) {
  extent_ = std::max(0, pixels);
  updateGeometries();
}

void TQueueList::updateGeometries() {
  QListWidget::updateGeometries();
  // Must follow the base call, which sets a range of its own. An extent of 900 in a 300-pixel
  // viewport gives 0 to 600; one that fits gives 0.
  horizontalScrollBar()->setRange(0, std::max(0, extent_ - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

}  // namespace galvora::console
