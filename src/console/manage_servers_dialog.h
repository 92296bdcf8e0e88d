// "Manage Servers" (TfrmRegisteredServers): the operator registers, edits and deletes scoring
// database servers and picks the one to use. Every change is written to the settings at once.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "console/prompter.h"
#include "console/reason_dialog.h"
#include "console/server_registry.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace galvora::console {

struct ManageServersOptions {
  // "Locate New Server(s)": the address the operator picked, or nullopt (default: Locate Server).
  std::function<std::optional<QString>(QWidget* parent)> locate;
  // Offered while the list is empty: a registration of the demo meet's scoring file.
  std::function<ServerRegistration()> make_demo;
};

class TfrmRegisteredServers : public QDialog {
  Q_OBJECT

 public:
  TfrmRegisteredServers(ServerRegistry& registry, Prompter& prompter, QuestionPrompter& questions,
                        ManageServersOptions options = {}, QWidget* parent = nullptr);

  // The server chosen with "Connect to Selected Server".
  const QString& chosen_name() const { return chosen_name_; }

  // Reads the list and selects the server in use (done once when the dialog first shows).
  void LoadServerList();
  // Saves the record being inserted or edited; false when validation refused it.
  bool SaveRecord();
  void NewRecord();
  void CancelChanges();
  void DeleteRecord();
  void Connect();
  void Locate();
  void AddDemo();

  bool editing() const { return state_ != State::kBrowse; }
  const std::vector<ServerRegistration>& records() const { return records_; }
  int current() const { return current_; }
  void SelectRow(int row);

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class State { kBrowse, kEdit, kInsert };

  void BuildControls();
  void FillGrid();
  void ShowRecord();
  void StartEditing();
  ServerRegistration EditedRecord() const;
  void SaveServerList();
  void UpdateButtons();
  void Help();
  // The address left in EditIP, checked once the focus has gone elsewhere.
  void CheckLeftIP();
  // A "Validation Error" box; while it shows, the focus it takes is not a leaving of EditIP.
  void ReportProblem(const QString& text);

  ServerRegistry& registry_;
  Prompter& prompter_;
  QuestionPrompter& questions_;
  ManageServersOptions options_;
  std::vector<ServerRegistration> records_;  // sorted by name
  int current_ = -1;
  State state_ = State::kBrowse;
  QString name_before_edit_;
  QString current_server_name_;
  QString chosen_name_;
  bool loading_ = false;
  bool filling_ = false;
  bool loaded_ = false;
  bool reporting_ip_ = false;
  bool ip_check_pending_ = false;

  QToolButton* sbtnNew = nullptr;
  QToolButton* sbtnDelete = nullptr;
  QToolButton* sbtnSave = nullptr;
  QToolButton* sbtnCancel = nullptr;
  QToolButton* sbtnHelp = nullptr;
  QTableWidget* grdServers = nullptr;
  QLineEdit* EditName = nullptr;
  QLineEdit* EditIP = nullptr;
  QLineEdit* EditHost = nullptr;
  QComboBox* dbcboLocation = nullptr;
  QLineEdit* EditPort = nullptr;
  QLineEdit* EditDatabase = nullptr;
  QLineEdit* EditFile = nullptr;
  QPushButton* btnFile = nullptr;
  QPushButton* btnDemo = nullptr;
  QPushButton* btnScan = nullptr;
  QPushButton* btnOK = nullptr;
  QPushButton* btnCancel = nullptr;
};

// ChooseServer's dialog: shows Manage Servers over `parent`; on OK writes the chosen server as
// "GalvoraServerName" and returns true.
bool ChooseServerWithDialog(QWidget* parent, ServerRegistry& registry, Prompter& prompter,
                            QuestionPrompter& questions, const ManageServersOptions& options);

}  // namespace galvora::console
