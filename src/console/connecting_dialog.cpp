/*
 * Runs a connection round on a detached thread while a modal dialog keeps the window responsive.
 * Thread and dialog meet only in a shared block guarded by a mutex: the thread writes the address
 * being tried and then the outcome, and a timer on the window's thread polls both. Cancelling just
 * lets go of the block, which the thread keeps alive until its round ends. A separate process-wide
 * count of running rounds lets the program wait for such leftovers before it exits.
 */
#include "console/connecting_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "base/mutex.h"

namespace galvora::console {

// Owned jointly by the dialog and the round's thread, so whichever ends last frees it. Once `done`
// is true, exactly one of `round` and `error` is set and the thread writes no more.
struct ConnectingDialog::Shared {
  Mutex mutex;
  QString trying GUARDED_BY(mutex);
  std::optional<Round> round GUARDED_BY(mutex);
  std::exception_ptr error GUARDED_BY(mutex);
  bool done GUARDED_BY(mutex) = false;
};

namespace {

// The rounds still running, also those whose dialog has gone.
Mutex running_mutex;
// Counts every round from before its thread starts until its thread has let go of the result,
// cancelled or not.
int running GUARDED_BY(running_mutex) = 0;

}  // namespace

ConnectingDialog::ConnectingDialog(const QString& server_name, Attempt attempt, QWidget* parent)
    : QDialog(parent), shared_(std::make_shared<Shared>()) {
  setObjectName(QStringLiteral("frmConnecting"));
  setWindowTitle(QStringLiteral("Galvora Server Connection"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(QStringLiteral("Connecting to the server \"%1\" ...").arg(server_name), this);
  label->setObjectName(QStringLiteral("lblConnecting"));
  label->setTextFormat(Qt::PlainText);
  layout->addWidget(label);
  trying_ = new QLabel(this);
  trying_->setObjectName(QStringLiteral("lblTrying"));
  trying_->setTextFormat(Qt::PlainText);
  trying_->setWordWrap(true);
  layout->addWidget(trying_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  setMinimumWidth(420);
  poll_ = new QTimer(this);
  poll_->setInterval(50);
  connect(poll_, &QTimer::timeout, this, &ConnectingDialog::Poll);

  {
    // Counted here rather than in the thread, so that WaitForCancelledRounds can't see zero while
    // a new thread has yet to start.
    MutexLock lock(running_mutex);
    ++running;
  }
  // The thread captures the shared block and the attempt but not the dialog, which may be
  // destroyed while the round still runs. Exceptions are caught and carried over, since one that
  // escaped a thread would end the program.
  std::thread([shared = shared_, attempt = std::move(attempt)]() mutable {
    std::optional<Round> round;
    std::exception_ptr error;
    try {
      round = attempt([&shared](const QString& trying) {
        MutexLock lock(shared->mutex);
        shared->trying = trying;
      });
    } catch (...) {
      error = std::current_exception();
    }
    // Destroys what the attempt captured before `done` is published, so none of it outlives the
    // round as Run sees it.
    attempt = nullptr;
    {
      // Outcome and flag change under one lock, so a reader that finds `done` true also finds the
      // result in place.
      MutexLock lock(shared->mutex);
      shared->round = std::move(round);
      shared->error = error;
      shared->done = true;
    }
    shared.reset();  // a cancelled round's connection is closed here
    // The count falls last: at zero, no round's thread still holds a connection.
    MutexLock lock(running_mutex);
    --running;
  }).detach();
}

ConnectingDialog::~ConnectingDialog() = default;  // a round still running ends by itself

// Meant for one call per dialog, because the result is moved out at the end. The first wait blocks
// the calling thread without handling events, for about `quiet`; with zero it is skipped and the
// dialog is shown at least until the first timer tick.
Round ConnectingDialog::Run(std::chrono::milliseconds quiet) {
  // A server that answers at once gets no dialog flashing by.
  const auto until = std::chrono::steady_clock::now() + quiet;
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    MutexLock lock(shared_->mutex);
    done = shared_->done;
  }
  if (!done) {
    // Fills in the address before the dialog appears. It can't close the dialog yet, because Poll
    // accepts only a visible one; a round that finished in between is picked up by the timer.
    Poll();
    poll_->start();
    const int answer = exec();
    poll_->stop();
    // Escape and the window's close button count as Cancel too. A round that finished at the same
    // moment is dropped as well, and its connection closes with the shared block.
    if (answer != QDialog::Accepted) {
      MutexLock lock(shared_->mutex);
      Round cancelled;
      cancelled.result = RoundResult::kUnreachable;
      cancelled.failure = QStringLiteral("Connecting was cancelled") +
                          (shared_->trying.isEmpty() ? QString() : QStringLiteral(" while trying ") + shared_->trying) +
                          u'.';
      return cancelled;
    }
  }
  MutexLock lock(shared_->mutex);
  // Reached only after `done` was seen, by the loop above or by Poll's accept, so without an error
  // `round` holds a value.
  if (shared_->error) std::rethrow_exception(shared_->error);
  return std::move(*shared_->round);
}

void ConnectingDialog::Poll() {
  MutexLock lock(shared_->mutex);
  trying_->setText(shared_->trying.isEmpty() ? QString() : QStringLiteral("Trying ") + shared_->trying + u'.');
  // An accept before exec has shown the dialog would be lost, and exec would then wait for another
  // one.
  if (shared_->done && isVisible()) accept();
}

Round TryServerShowingProgress(QWidget* parent, const ServerRegistry& registry, const QString& name,
                               const ConnectorOptions& options) {
  const std::optional<ServerRegistration> server = registry.Find(name);  // the settings stay on this thread
  if (!server) return Round{};                                            // kNotRegistered
  // The registration and the options are copied into the attempt, because a cancelled round goes
  // on after this function and its arguments are gone.
  ConnectingDialog dialog(
      name,
      [server = *server, options](const TryingCallback& trying) { return TryRegistration(server, options, trying); },
      parent);
  return dialog.Run();
}

bool WaitForCancelledRounds(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  MutexLock lock(running_mutex);
  // The lock is released during each sleep, as a finishing round needs it to lower the count. A
  // zero `bound` makes this a single check, and a longer one may be overrun by about one 20 ms
  // sleep.
  while (running > 0) {
    if (std::chrono::steady_clock::now() >= until) return false;
    lock.Unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.Lock();
  }
  return true;
}

}  // namespace galvora::console
