/*
 * Undo and redo each hand a whole recorded state to one callback, so neither needs to know what
 * the edit was.
 */
#include "console/queue_undo.h"

namespace galvora::console {

QueueEditCommand::QueueEditCommand(const QString& text, QueueState before, QueueState after,
                                   std::function<void(const QueueState&)> apply)
    : QUndoCommand(text), before_(std::move(before)), after_(std::move(after)), apply_(std::move(apply)) {}

void QueueEditCommand::undo() { apply_(before_); }

void QueueEditCommand::redo() {
  // True for one call only: nothing sets it again, so every later redo reaches apply_.
  if (done_) {
    done_ = false;
    return;
  }
  apply_(after_);
}

}  // namespace galvora::console
