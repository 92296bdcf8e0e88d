#include "console/status_relay.h"

#include <QMetaObject>

namespace galvora::console {

void StatusRelay::Post() {
  if (pending_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        pending_.store(false);  // a notice after this point asks for another call
        show_();
      },
      Qt::QueuedConnection);
}

}  // namespace galvora::console
