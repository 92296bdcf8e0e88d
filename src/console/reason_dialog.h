// The connection questions: an icon, a title, a bold instruction, the content, an optional reason
// behind a "Show reason"/"Hide reason" toggle, and the buttons Yes and No. Behind a small
// interface so that tests can see and answer them.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace galvora::console {

enum class QuestionIcon { kError, kWarning, kQuestion };

struct Question {
  QuestionIcon icon = QuestionIcon::kQuestion;
  QString title;
  QString instruction;
  QString content;
  QString reason;           // shown under the toggle; no toggle when empty
  bool default_no = false;  // No is the default button
};

class QuestionPrompter {
 public:
  virtual ~QuestionPrompter() = default;
  // True for Yes.
  virtual bool Ask(QWidget* parent, const Question& question) = 0;
};

// Shows a ReasonDialog.
class ReasonDialogPrompter : public QuestionPrompter {
 public:
  bool Ask(QWidget* parent, const Question& question) override;
};

class ReasonDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ReasonDialog(const Question& question, QWidget* parent = nullptr);

  bool reason_shown() const;
  void ToggleReason();

 private:
  QLabel* reason_ = nullptr;
  QPushButton* toggle_ = nullptr;
};

}  // namespace galvora::console
