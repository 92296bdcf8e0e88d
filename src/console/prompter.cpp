#include "console/prompter.h"

#include <QMessageBox>

namespace galvora::console {

void MessageBoxPrompter::Message(QWidget* parent, const QString& title, const QString& text, PromptIcon icon) {
  switch (icon) {
    case PromptIcon::kInformation: QMessageBox::information(parent, title, text); break;
    case PromptIcon::kWarning: QMessageBox::warning(parent, title, text); break;
    case PromptIcon::kError: QMessageBox::critical(parent, title, text); break;
  }
}

bool MessageBoxPrompter::YesNo(QWidget* parent, const QString& title, const QString& text) {
  // No is the default: Return never says Yes to a question by accident.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

}  // namespace galvora::console
