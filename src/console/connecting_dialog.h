// "Connecting to server ...": one connection round runs on a thread of its own while the window
// keeps answering. The dialog shows the address being tried and offers Cancel, which returns at
// once: a try in progress is left to end by itself (within the connect timeout) and its result
// is dropped.
#pragma once

#include <QDialog>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "console/connect_to_server.h"

class QLabel;
class QTimer;

namespace galvora::console {

class ConnectingDialog : public QDialog {
  Q_OBJECT

 public:
  // The round; it reports what it tries through the callback (from its own thread).
  using Attempt = std::function<Round(const TryingCallback& trying)>;

  ConnectingDialog(const QString& server_name, Attempt attempt, QWidget* parent = nullptr);
  ~ConnectingDialog() override;

  // Runs the round. The dialog appears only when the round takes longer than `quiet`. Cancel
  // gives a kUnreachable round that says so. An error of the round is raised here.
  Round Run(std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

 private:
  struct Shared;

  void Poll();

  std::shared_ptr<Shared> shared_;
  QLabel* trying_ = nullptr;
  QTimer* poll_ = nullptr;
};

// One round for the server registered as `name`, off the window's thread (see ConnectingDialog).
Round TryServerShowingProgress(QWidget* parent, const ServerRegistry& registry, const QString& name,
                               const ConnectorOptions& options);

// Waits, at most `bound`, until every round left behind by a Cancel has ended; true when none
// is left. For the end of the program, so that no round is still running when it exits.
bool WaitForCancelledRounds(std::chrono::milliseconds bound);

}  // namespace galvora::console
