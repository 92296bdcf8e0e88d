// TfrmGLMain: the operator window. It owns the window's own session on the scoring database, the
// web service it starts and stops, and the operator's remembered settings; it shows the
// service's status (open connections, pool counts).
#pragma once

#include <QMainWindow>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console_settings.h"
#include "console/prompter.h"
#include "data/database.h"
#include "web/live_service.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace galvora::console {

class StatusRelay;
class TKLVcxCheckedCombo;
class TRadioGroup;

struct WindowOptions {
  std::string db_uri;                 // the scoring database, opened and checked by the caller
  QString server_name;                // shown in the caption ("" until a server is known)
  std::filesystem::path templates;    // the template folder
  std::vector<std::string> queue;     // page entries to serve (a queue file's)
  bool start = false;                 // start the web service once the window has loaded
  std::optional<int> port;            // the port box's start value instead of 80
  std::string bind = "0.0.0.0";       // the interface the web service listens on
  // Replaces opening the port at Start (tests: a port that cannot be opened).
  std::function<void(int port)> open_port;
};

class TfrmGLMain : public QMainWindow {
  Q_OBJECT

 public:
  TfrmGLMain(WindowOptions options, std::unique_ptr<data::Database> db, Prompter& prompter,
             QWidget* parent = nullptr);
  ~TfrmGLMain() override;

  // "Galvora Live! Server v" + version + ", Server: " + server name, also the application's name.
  void UpdateCaption();
  void SetServerName(const QString& name);
  // Shows the pool counts and open connections; enables Start or Stop as the service listens.
  void ShowPoolStatus();
  void btnStartClick();
  void btnStopClick();

  bool IsListening() const;
  int ListeningPort() const;  // 0 when not listening
  web::LiveService& service() { return *service_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void ConnectControls();
  void FormShow();
  void FormClose();
  void LoadMeets();
  void Meet1Changed();
  // Runs a handler: an error is shown in a message box and never leaves it.
  void Guarded(const std::function<void()>& handler);
  void ShowStartFailure(int port, const std::string& reason);

  WindowOptions options_;
  std::unique_ptr<data::Database> db_;
  Prompter& prompter_;
  ConsoleSettings settings_;
  StatusRelay* relay_ = nullptr;  // a child: outlives no queued call to a destroyed window
  std::unique_ptr<web::LiveService> service_;
  bool loading_ = false;    // the data-change handlers do nothing while set
  bool shown_ = false;
  bool session_age_groups_ = false;

  // Controls (each carries its name as objectName).
  QComboBox* dblcboMeet_[4] = {};
  QCheckBox* chkMeet_[4] = {};  // [0] unused: meet 1 is always included
  QSpinBox* EditPct_[4] = {};
  QComboBox* dblcboEvents = nullptr;
  QComboBox* cboEvents = nullptr;
  TKLVcxCheckedCombo* chkcboSession = nullptr;
  TKLVcxCheckedCombo* chkcboLevels = nullptr;
  TKLVcxCheckedCombo* chkcboAges = nullptr;
  TKLVcxCheckedCombo* chkcboGyms = nullptr;
  TKLVcxCheckedCombo* chkcboTeamID = nullptr;
  TRadioGroup* rgrpTeam = nullptr;
  TRadioGroup* rgrpDesignate = nullptr;
  QLineEdit* EditCount = nullptr;
  QLineEdit* EditAA = nullptr;
  QLineEdit* EditPlaces = nullptr;
  QCheckBox* chkNCAA = nullptr;
  QCheckBox* chkFACannot = nullptr;
  QCheckBox* chk2Attempt = nullptr;
  QCheckBox* chkIncExhib = nullptr;
  QLabel* lblLevel = nullptr;
  QLabel* lblGym = nullptr;
  QLabel* lblSpecific = nullptr;
  QLabel* lblTeamID = nullptr;
  QLabel* lblCount = nullptr;
  QLabel* lblCountAll = nullptr;
  QLabel* lblAA = nullptr;
  QSpinBox* spinTime = nullptr;
  QLineEdit* EditPort = nullptr;
  QPushButton* btnStart = nullptr;
  QPushButton* btnStop = nullptr;
  QLabel* Label8 = nullptr;
  QLabel* Label9 = nullptr;
  QLabel* Label10 = nullptr;

  friend class MainControlsBuilder;
};

}  // namespace galvora::console
