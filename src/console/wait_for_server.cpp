/*
 * Retries a blocking connection attempt on a worker thread while the dialog stays responsive.
 * StartAttempt launches one attempt and the poll timer; Poll, on the dialog's thread, collects the
 * result and either accepts the dialog or schedules the next StartAttempt. WaitForServer wraps
 * this in a modal call and hands out the connection.
 */
#include "console/wait_for_server.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace galvora::console {

WaitForServerDialog::WaitForServerDialog(const QString& server_name, Attempt attempt,
                                         std::chrono::milliseconds interval, QWidget* parent)
    : QDialog(parent), attempt_(std::move(attempt)), interval_(interval) {
  setObjectName(QStringLiteral("frmWaitForServer"));
  setWindowTitle(QStringLiteral("Galvora Server Connection"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Waiting for server \"%1\" ...").arg(server_name), this);
  label->setObjectName(QStringLiteral("lblWaiting"));
  // Keeps markup characters in a server name from being read as rich text.
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, &WaitForServerDialog::Poll);
  StartAttempt();
}

WaitForServerDialog::~WaitForServerDialog() {
  // Between attempts the future is empty, and waiting on it would be undefined.
  if (running_.valid()) running_.wait();  // bounded by the connect timeout
}

void WaitForServerDialog::StartAttempt() {
  running_ = std::async(std::launch::async, attempt_);
  poll_->start();
}

void WaitForServerDialog::Poll() {
  if (!running_.valid() || running_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  poll_->stop();
  std::optional<ServerConnection> result;
  // get() empties running_ and rethrows what the attempt threw; a std::exception counts as no
  // answer yet.
  try {
    result = running_.get();
  } catch (const std::exception&) {
  }
  if (result) {
    connection_ = std::move(result);
    accept();
    return;
  }
  // The pause starts when an attempt has ended, so attempts of 5 s with an interval of 3 s start
  // about 8 s apart. Cancel hides the dialog, and then no new attempt starts.
  QTimer::singleShot(interval_, this, [this] {
    if (isVisible()) StartAttempt();
  });
}

std::optional<ServerConnection> WaitForServer(QWidget* parent, const QString& server_name,
                                              WaitForServerDialog::Attempt attempt,
                                              std::chrono::milliseconds interval) {
  WaitForServerDialog dialog(server_name, std::move(attempt), interval, parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.TakeConnection();
}

}  // namespace galvora::console
