// "Waiting for server ...": a restarted window tries its database again every few seconds,
// quietly, until it answers or the operator cancels.
#pragma once

#include <QDialog>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <optional>

#include "console/connect_to_server.h"

class QTimer;

namespace galvora::console {

class WaitForServerDialog : public QDialog {
  Q_OBJECT

 public:
  // `attempt` runs on a thread of its own, one at a time; nullopt means not yet.
  using Attempt = std::function<std::optional<ServerConnection>()>;

  WaitForServerDialog(const QString& server_name, Attempt attempt, std::chrono::milliseconds interval,
                      QWidget* parent = nullptr);
  ~WaitForServerDialog() override;

  // The connection once the dialog was accepted.
  std::optional<ServerConnection> TakeConnection() { return std::move(connection_); }

 private:
  void StartAttempt();
  void Poll();

  Attempt attempt_;
  std::chrono::milliseconds interval_;
  std::future<std::optional<ServerConnection>> running_;
  std::optional<ServerConnection> connection_;
  QTimer* poll_ = nullptr;
};

// Shows the dialog until the server answers (the connection) or Cancel (nullopt).
std::optional<ServerConnection> WaitForServer(QWidget* parent, const QString& server_name,
                                              WaitForServerDialog::Attempt attempt,
                                              std::chrono::milliseconds interval);

}  // namespace galvora::console
