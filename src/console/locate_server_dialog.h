// "Locate Server" (TfrmFindNXServer): lists the database servers found on this machine and,
// when the operator asks, on the local network; returns the address of the one picked.
#pragma once

#include <QDialog>
#include <QString>

#include <optional>

#include "console/server_discovery.h"

class QListWidget;
class QPushButton;
class QToolButton;

namespace galvora::console {

class TfrmFindNXServer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFindNXServer(ServerDiscovery& discovery, QWidget* parent = nullptr);

  // Looks on this machine (done once when the dialog first shows).
  void Scan();
  // Probes this machine's own subnets for at most 2000 ms and appends what answered.
  void SearchNetwork();
  // The selected entry's text after its first "@" (all of it without one); empty with none.
  QString SelectedServerAddress() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Append(const QStringList& entries);

  ServerDiscovery& discovery_;
  bool scanned_ = false;
  QListWidget* lstServers = nullptr;
  QPushButton* btnScan = nullptr;
  QPushButton* btnSearchNetwork = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
  QToolButton* sbtnHelp = nullptr;
};

// Shows Locate Server with the standard discovery; the picked address, or nullopt on Cancel.
std::optional<QString> LocateServerWithDialog(QWidget* parent);

}  // namespace galvora::console
