/*
 * Turns a Question into a modal dialog and the operator's answer into a bool. Ask runs the dialog
 * on the stack; Yes is wired to accept and No to reject. The reason label and its toggle are made
 * only when the question has a reason, so both pointers are either set or null together, and code
 * that uses them later must test for that.
 */
#include "console/reason_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace galvora::console {

namespace {

QStyle::StandardPixmap PixmapOf(QuestionIcon icon) {
  switch (icon) {
    case QuestionIcon::kError: return QStyle::SP_MessageBoxCritical;
    case QuestionIcon::kWarning: return QStyle::SP_MessageBoxWarning;
    case QuestionIcon::kQuestion: break;
  }
  return QStyle::SP_MessageBoxQuestion;
}

// Plain text shows any markup in a message literally instead of rendering it.
QLabel* TextLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

}  // namespace

bool ReasonDialogPrompter::Ask(QWidget* parent, const Question& question) {
  ReasonDialog dialog(question, parent);
  // Escape and closing the window reject the dialog, so they count as No.
  return dialog.exec() == QDialog::Accepted;
}

ReasonDialog::ReasonDialog(const Question& question, QWidget* parent) : QDialog(parent) {
  setWindowTitle(question.title);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* icon = new QLabel(this);
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(PixmapOf(question.icon), nullptr, this).pixmap(size, size));
  icon->setAlignment(Qt::AlignTop);
  top->addWidget(icon);
  auto* texts = new QVBoxLayout;
  QLabel* instruction = TextLabel(question.instruction, this);
  instruction->setObjectName(QStringLiteral("lblInstruction"));
  QFont bold = instruction->font();
  bold.setBold(true);
  instruction->setFont(bold);
  texts->addWidget(instruction);
  QLabel* content = TextLabel(question.content, this);
  content->setObjectName(QStringLiteral("lblContent"));
  texts->addWidget(content);
  top->addLayout(texts, 1);
  layout->addLayout(top);

  auto* buttons = new QHBoxLayout;
  if (!question.reason.isEmpty()) {
    toggle_ = new QPushButton(QStringLiteral("Show reason"), this);
    toggle_->setObjectName(QStringLiteral("btnReason"));
    // Push buttons in a dialog are auto-default. Left so, this one would take Return whenever it
    // had the focus, and the reason would toggle instead of the default button being pressed.
    toggle_->setAutoDefault(false);
    buttons->addWidget(toggle_);
    reason_ = TextLabel(question.reason, this);
    reason_->setObjectName(QStringLiteral("lblReason"));
    // An explicit hide lasts when the dialog is shown; without it the label would appear along
    // with its parent.
    reason_->setVisible(false);
    connect(toggle_, &QPushButton::clicked, this, &ReasonDialog::ToggleReason);
  }
  buttons->addStretch(1);
  auto* yes = new QPushButton(QStringLiteral("&Yes"), this);
  yes->setObjectName(QStringLiteral("btnYes"));
  auto* no = new QPushButton(QStringLiteral("&No"), this);
  no->setObjectName(QStringLiteral("btnNo"));
  // The default button starts with the focus: a focused auto-default button is the one Return
  // presses, so a default that has not the focus would lose to it.
  QPushButton* default_button = question.default_no ? no : yes;
  default_button->setDefault(true);
  default_button->setFocus();
  connect(yes, &QPushButton::clicked, this, &QDialog::accept);
  connect(no, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(yes);
  buttons->addWidget(no);
  layout->addLayout(buttons);
  // Goes in after the button row, so the reason opens underneath the buttons.
  if (reason_) layout->addWidget(reason_);
  setMinimumWidth(460);
}

// isHidden() reads the label's own flag, while isVisible() would also be false whenever the dialog
// itself is not on screen.
bool ReasonDialog::reason_shown() const { return reason_ && !reason_->isHidden(); }

void ReasonDialog::ToggleReason() {
  if (!reason_) return;
  const bool show = !reason_shown();
  reason_->setVisible(show);
  toggle_->setText(show ? QStringLiteral("Hide reason") : QStringLiteral("Show reason"));
  // Fits the window to the new content, so it also shrinks back when the reason is hidden.
  adjustSize();
}

}  // namespace galvora::console
