// Message boxes of the operator window, behind a small interface so tests can see and answer them.
#pragma once

#include <QString>

class QWidget;

namespace galvora::console {

enum class PromptIcon { kInformation, kWarning, kError };

class Prompter {
 public:
  virtual ~Prompter() = default;
  // A message with an OK button.
  virtual void Message(QWidget* parent, const QString& title, const QString& text, PromptIcon icon) = 0;
  // A Yes/No question; true for Yes.
  virtual bool YesNo(QWidget* parent, const QString& title, const QString& text) = 0;
};

// Shows real message boxes.
class MessageBoxPrompter : public Prompter {
 public:
  void Message(QWidget* parent, const QString& title, const QString& text, PromptIcon icon) override;
  bool YesNo(QWidget* parent, const QString& title, const QString& text) override;
};

}  // namespace galvora::console
