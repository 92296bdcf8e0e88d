// TfrmGLMain: the operator window. It owns the window's own session on the scoring database, the
// web service it starts and stops, and the operator's remembered settings; it shows the
// service's status (open connections, pool counts).
#pragma once

#include <QMainWindow>
#include <QProcessEnvironment>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console_settings.h"
#include "console/prompter.h"
#include "data/database.h"
#include "queue/entry_builder.h"
#include "web/live_service.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QToolButton;
class QUndoStack;
class QUrl;

namespace galvora::console {

class DatabaseWatch;
class ServerConnector;
struct QueueState;
class StatusRelay;
class TKLVcxCheckedCombo;
class TQueueList;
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

  // Chooses and connects registered servers ("File" -> "Manage Servers"); none: the item is off.
  ServerConnector* servers = nullptr;
  bool db_given = false;           // the database came from --db (kept across a restart)
  std::optional<int> meet1;        // meet 1 instead of the scoring program's last meet
  std::optional<int> refresh;      // the refresh interval instead of 5 seconds
  // A restart after a lost connection: starts the new copy (default QProcess::startDetached)
  // and ends this one (default: the application's event loop ends).
  std::function<bool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)>
      start_process;
  std::function<void()> end_program;
  std::filesystem::path state_folder;  // where the restart state goes; empty: StateFolder()
  // The spectators' address (an http:// or https:// URL) the QR poster shows; empty: this
  // machine's own addresses. Kept across a restart.
  std::string public_url;
  // Opens a page of the running service in the default browser (default QDesktopServices).
  std::function<bool(const QUrl& url)> open_url;
  // The database session is watched (PostgreSQL) this often; a loss that lasts longer than
  // `lost_bound` restarts the program, a shorter one heals without a word.
  std::chrono::milliseconds watch_interval{3000};
  std::chrono::milliseconds lost_bound{30000};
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

  // "File" -> "Manage Servers": choose a server, connect to it and reload the window from it.
  void mnuManageServersClick();
  // A lost database session: saves what is served, tells the operator and restarts the program.
  void HandleApplicationError(const std::exception& error);

  bool IsListening() const;
  int ListeningPort() const;  // 0 when not listening
  web::LiveService& service() { return *service_; }

  // (Re)loads the selection controls from the window's database session: the meets (each picker
  // on the meet the scoring program used last), event groups, sessions, levels, age groups,
  // gyms, team IDs and the cached age tables; then recomputes every enabled state.
  void LoadSelections();

  // Page composition.
  void btnAddClick();
  void btnAddEventClick();
  void btnRemoveClick();
  void sbtnUpClick();
  void sbtnDownClick();
  void lstQueueClick();
  // A double-click on a queue item: that page of the running service in the browser.
  void lstQueueDoubleClick(int row);
  // The QR poster of the running service in the browser, reached over an address phones use.
  void btnQrPosterClick();
  // The addresses phones use while serving: the public URL, else "http://ADDRESS:PORT/" for each
  // address of this machine the service listens on (loopback left out).
  QStringList SpectatorUrls() const;
  QUndoStack& undoStack() { return *undo_stack_; }
  // False (after telling the operator) when the page may not be added; empty count and places
  // boxes are set to "0".
  bool ValidateMeets();
  // The queue item for the current selections. Throws std::invalid_argument for a value a page
  // entry cannot hold.
  std::string BuildQueueItem();
  void UpdateMoveButtons();
  int QueueItemWidth(const QString& item) const;
  int QueueWidth() const { return queue_width_; }
  std::vector<std::string> QueueEntries() const;

  // Queue files (one entry per line, "#" comments), as "galvora-live serve --queue" reads them.
  void SaveQueueFile(const std::filesystem::path& path);
  // A file with a bad line is refused whole: the reader's message is shown, the queue stays.
  void OpenQueueFile(const std::filesystem::path& path);

  // The text of the selection queries last run (empty before the first).
  const std::string& LevelsSql() const { return levels_sql_; }
  const std::string& TeamIDSql() const { return team_id_sql_; }
  bool SessionAgeGroups() const { return session_age_groups_; }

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

  // Selections (gl_main_selection.cpp).
  struct MeetInfo {
    queue::MeetRow row;
    bool found = false;
    bool use_age_div = false;
    bool ncaa = false;
    int def_event_id = 0;
  };
  struct EventGroupInfo {
    queue::EventGroupRow row;
    std::string level_name;
    std::vector<std::string> apparatus;
  };
  MeetInfo ReadMeet(const QVariant& meet_id);
  void ReadMeet1();
  void CopyAgeTables();
  void LoadMeetRows();
  void LoadEventGroups();
  void SelectEventGroup(int event_id);
  const EventGroupInfo* CurrentEventGroup() const;
  void EventGroupChanged();
  void FillEventChoices();
  void EventChoiceChanged();
  void SessionSelectChanged();
  void LevelSelectChanged();
  void TeamClicked(int index);
  void DesignateClicked(int index);
  void MeetCheckClicked();
  void ApplyChoiceEnabling();
  void ApplyMeetEnabling();
  void RebuildLevelsQuery();
  void RebuildTeamIDQuery();
  void ChooseAgeRows();
  void RefreshAgeRows();
  std::string TeamColumn() const;  // "Team1".."Team3", empty for "None"
  void ConnectSelections();

  // Composition (gl_main_compose.cpp).
  queue::PageSelections ReadSelections();
  queue::AgeSelection ReadAges();
  std::optional<queue::BirthDateWindow> AgeWindow(int event_id, const std::string& level, int meet_id,
                                                  const queue::AgeGroup& group);
  void AppendItems(const std::vector<std::string>& items);
  void SetQueueWidth(int width);
  void PublishQueue();
  void SetQueueEntries(const std::vector<std::string>& entries);
  QueueState CurrentQueueState() const;
  void ApplyQueueState(const QueueState& state);
  // Pushes the change from `before` to the queue as it is now onto the undo stack.
  void RecordQueueEdit(const QString& what, QueueState before);
  void AddQueueKeys();
  void ShowSpectatorUrls();
  // The window's size for its controls, bounded by the screen's free area; `grow_only`: larger
  // when the controls need more room, never smaller (a maximised window stays as it is).
  void FitToScreen(bool grow_only = false);
  // The database watch (gl_main_watch.cpp).
  void StartDatabaseWatch();
  void DatabaseUnavailable();
  void ShowDatabaseState();
  bool OpenUrl(const QUrl& url);
  void ConnectComposition();
  void mnuSaveQueueClick();
  void mnuOpenQueueClick();
  // Runs a handler: an error is shown in a message box and never leaves it.
  void Guarded(const std::function<void()>& handler);
  void ShowStartFailure(int port, const std::string& reason);
  // Server switching and restarts (gl_main_servers.cpp).
  void AddServerMenu();
  void ReloadFromDatabase();
  void ApplyRunChoices();
  void EndProgram();

  WindowOptions options_;
  std::unique_ptr<data::Database> db_;
  Prompter& prompter_;
  ConsoleSettings settings_;
  StatusRelay* relay_ = nullptr;  // a child: outlives no queued call to a destroyed window
  std::unique_ptr<web::LiveService> service_;
  bool loading_ = false;    // the data-change handlers do nothing while set
  bool shown_ = false;
  bool session_age_groups_ = false;
  MeetInfo meet1_;
  std::vector<EventGroupInfo> event_groups_;
  std::map<std::string, std::string> gym_names_;  // meet 1's gyms: GymID -> Short_Name
  std::unique_ptr<data::Database> workspace_;  // cached AgeGrp, SessAgeGrp and AgeDate
  std::string levels_sql_;
  std::string team_id_sql_;
  int queue_width_ = 0;
  bool restarting_ = false;  // a lost connection restarts the program once
  QUndoStack* undo_stack_ = nullptr;  // queue edits
  DatabaseWatch* watch_ = nullptr;  // a child; none for SQLite
  std::string identity_;            // what the watch first found the database to be
  std::optional<std::chrono::steady_clock::time_point> lost_since_;
  QString lost_at_;                 // the wall-clock time of the loss, as shown
  int addresses_port_ = -1;           // the port the addresses shown are for; 0: none shown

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
  QLabel* lblDatabase = nullptr;
  QLabel* lblAddresses = nullptr;
  QPushButton* btnQrPoster = nullptr;
  QLineEdit* EditSuffix = nullptr;
  QCheckBox* chkShowGroup = nullptr;
  QCheckBox* chkShowGymnasts = nullptr;
  QCheckBox* chkShowGym = nullptr;
  QCheckBox* chkBySquad = nullptr;
  TQueueList* lstQueue = nullptr;
  QPushButton* btnAdd = nullptr;
  QPushButton* btnAddEvent = nullptr;
  QPushButton* btnRemove = nullptr;
  QToolButton* sbtnUp = nullptr;
  QToolButton* sbtnDown = nullptr;

  friend class MainControlsBuilder;
};

}  // namespace galvora::console
