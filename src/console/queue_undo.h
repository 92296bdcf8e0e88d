// One undoable change of the page queue: the queue's entries and selected rows before and after
// it. The change is made by the window before the command is pushed; the command's first redo
// (QUndoStack::push) does nothing, later ones and undo put the recorded state back.
#pragma once

#include <QUndoCommand>

#include <functional>
#include <string>
#include <vector>

namespace galvora::console {

struct QueueState {
  std::vector<std::string> entries;
  std::vector<int> selected;  // rows, ascending

  bool operator==(const QueueState&) const = default;
};

class QueueEditCommand : public QUndoCommand {
 public:
  QueueEditCommand(const QString& text, QueueState before, QueueState after,
                   std::function<void(const QueueState&)> apply);

  void undo() override;
  void redo() override;

 private:
  QueueState before_;
  QueueState after_;
  std::function<void(const QueueState&)> apply_;
  bool done_ = true;  // the change was made before the push
};

}  // namespace galvora::console
