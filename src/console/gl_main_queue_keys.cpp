// The operator window's queue keys and links: the keyboard shortcuts of the queue's buttons
// (named in their tooltips) and opening a queued page of the running service in the browser.
#include <QAbstractButton>
#include <QDesktopServices>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QUrl>

#include "console/gl_main.h"
#include "console/queue_list.h"

namespace galvora::console {

namespace {

// `key` clicks `control` (while it is enabled); the control's tooltip ends with the key, and with
// "in the queue" for a key of the queue list alone.
void AddKey(QWidget* control, const QKeySequence& key, QWidget* scope, Qt::ShortcutContext context,
            const QString& tip) {
  auto* shortcut = new QShortcut(key, scope);
  shortcut->setContext(context);
  QObject::connect(shortcut, &QShortcut::activated, control, [control] {
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isEnabled()) button->click();
  });
  const QString where = context == Qt::WidgetShortcut ? QStringLiteral(" in the queue") : QString();
  control->setToolTip(tip + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) + where + QStringLiteral(")"));
}

}  // namespace

// The queue's keys: Ctrl+Return adds a page, Ctrl+Shift+Return one of each event, Delete on the
// queue removes the selected pages, Ctrl+Up and Ctrl+Down on the queue move the selected page.
// Alt plus the underlined letter presses Add, Add Each Event and Remove.
void TfrmGLMain::AddQueueKeys() {
  AddKey(btnAdd, QKeySequence(Qt::CTRL | Qt::Key_Return), this, Qt::WindowShortcut,
         QStringLiteral("Add the page the selections describe"));
  auto* enter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);  // the keypad's Enter
  connect(enter, &QShortcut::activated, btnAdd, [this] { if (btnAdd->isEnabled()) btnAdd->click(); });
  AddKey(btnAddEvent, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return), this, Qt::WindowShortcut,
         QStringLiteral("Add one page for each event of the event group"));
  AddKey(btnRemove, QKeySequence(Qt::Key_Delete), lstQueue, Qt::WidgetShortcut,
         QStringLiteral("Remove the selected pages"));
  AddKey(sbtnUp, QKeySequence(Qt::CTRL | Qt::Key_Up), lstQueue, Qt::WidgetShortcut,
         QStringLiteral("Move the page up"));
  AddKey(sbtnDown, QKeySequence(Qt::CTRL | Qt::Key_Down), lstQueue, Qt::WidgetShortcut,
         QStringLiteral("Move the page down"));
}

bool TfrmGLMain::OpenUrl(const QUrl& url) {
  return options_.open_url ? options_.open_url(url) : QDesktopServices::openUrl(url);
}

void TfrmGLMain::lstQueueDoubleClick(int row) {
  if (row < 0) return;
  if (!service_->IsListening()) {
    prompter_.Message(this, QStringLiteral("Web Server"),
                      QStringLiteral("The web server is not running. Press Start to open the page."),
                      PromptIcon::kInformation);
    return;
  }
  const std::string host = options_.bind.empty() || options_.bind == "0.0.0.0" ? "127.0.0.1" : options_.bind;
  const QUrl url(QStringLiteral("http://%1:%2/?p=%3").arg(QString::fromStdString(host)).arg(service_->port()).arg(row));
  if (!OpenUrl(url))
    prompter_.Message(this, QStringLiteral("Web Server"),
                      QStringLiteral("No browser could be started for ") + url.toString(), PromptIcon::kWarning);
}

}  // namespace galvora::console
