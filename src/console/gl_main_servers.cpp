// The operator window's server handling: "File" -> "Manage Servers" (switching servers) and the
// restart after a lost database connection.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QSpinBox>

#include "console/connect_to_server.h"
#include "console/database_watch.h"
#include "console/gl_main.h"
#include "console/restore_state.h"
#include "console/status_relay.h"

namespace galvora::console {

// Needs the File menu to exist already and does nothing without it. If the exit action is not
// found, Qt appends the new entry and the separator at the end of the menu.
void TfrmGLMain::AddServerMenu() {
  QMenu* file = menuBar()->findChild<QMenu*>(QStringLiteral("mnuFile"));
  if (!file) return;
  QAction* exit = file->findChild<QAction*>(QStringLiteral("mnuExit"));
  QAction* manage = new QAction(QStringLiteral("&Manage Servers"), file);
  manage->setObjectName(QStringLiteral("mnuManageServers"));
  manage->setEnabled(options_.servers != nullptr);
  file->insertAction(exit, manage);
  file->insertSeparator(exit);
  connect(manage, &QAction::triggered, this, [this] { Guarded([this] { mnuManageServersClick(); }); });
}

// Leaves the old server completely before the dialog opens: service stopped, watch deleted,
// session closed. It then connects, builds a new service around the new database and reloads the
// window. If no connection comes about, the program ends, as there is nothing left to go back to.
void TfrmGLMain::mnuManageServersClick() {
  if (!options_.servers) return;
  // While db_ is empty, the reactions that look at this flag must not query.
  loading_ = true;
  btnStopClick();
  delete watch_;  // it watches the server being left
  watch_ = nullptr;
  db_.reset();
  // A cancelled dialog leaves the server in use, which is connected again.
  if (options_.servers->ChooseServer(this)) SetServerName(options_.servers->registry().CurrentServerName());
  std::optional<ServerConnection> connection = options_.servers->ConnectToServer(this);
  if (!connection) {
    EndProgram();
    return;
  }
  db_ = std::move(connection->db);
  options_.db_uri = connection->uri;
  // The address now comes from the server list, so a later restart does not hand it on:
  // HandleApplicationError stores the address only when this flag is set.
  options_.db_given = false;
  SetServerName(connection->name);
  // The service reads the new database; the queue and the page settings stay.
  const web::ConsoleSnapshot kept = service_->console().Snapshot(-2, true);
  web::LiveOptions live;
  live.db_uri = options_.db_uri;
  live.template_folder = options_.templates;
  // The assignment destroys the old service together with its queue, which is why the snapshot is
  // taken above.
  service_ = std::make_unique<web::LiveService>(std::move(live), [relay = relay_] { relay->Post(); });
  // The new service knows nothing of the old one's settings, so they are given again; the meet
  // name follows from LoadSelections.
  service_->console().SetPublicUrl(options_.public_url);
  service_->console().SetQueue(kept.queue);
  service_->console().SetRefreshRate(spinTime->value());
  // Cleared before the reload, because LoadSelections restores the value it finds; left true, the
  // pickers' reloads would be held back.
  loading_ = false;
  ReloadFromDatabase();
  ShowPoolStatus();
  StartDatabaseWatch();
}

void TfrmGLMain::ReloadFromDatabase() { LoadSelections(); }

// A meet id that is not in the list gives index -1, and the picker stays where it is.
void TfrmGLMain::ApplyRunChoices() {
  if (options_.refresh) spinTime->setValue(*options_.refresh);
  if (options_.meet1) {
    const int index = dblcboMeet_[0]->findData(*options_.meet1);
    if (index >= 0) dblcboMeet_[0]->setCurrentIndex(index);
  }
}

// Collects the running state, stops the service, tells the operator, saves the state to a file,
// starts a new copy and ends this one. The state is read first, while the service still listens
// and can report its port.
void TfrmGLMain::HandleApplicationError(const std::exception& error) {
  (void)error;
  if (restarting_) return;  // one new copy only, however many handlers meet the lost server
  restarting_ = true;
  // What is served now, so that the new copy serves it again.
  RestoreState state;
  if (options_.db_given) state.db = options_.db_uri;
  state.queue = service_->console().Snapshot(-2, true).queue;
  const QVariant meet1 = dblcboMeet_[0]->currentData();
  if (meet1.isValid()) state.meet1 = meet1.toInt();
  state.refresh = spinTime->value();
  state.listening = service_->IsListening();
  bool ok = false;
  // A running service reports the port it really uses. Otherwise the edit field counts, and text
  // that is not a number leaves `ok` false and the port out of the state.
  const int port = state.listening ? service_->port() : EditPort->text().toInt(&ok);
  if (state.listening || ok) state.port = port;
  state.bind = options_.bind;
  state.public_url = options_.public_url;

  // Releases the port before the new copy is started, which may want to listen on the same one.
  service_->Stop();
  ShowPoolStatus();
  prompter_.Message(this, QStringLiteral("Galvora Server Connection"),
                    QStringLiteral("Galvora Live is no longer able to communicate with the server \"") +
                        options_.server_name +
                        QStringLiteral("\".\nThe connection to the server has been lost.\n\nGalvora Live will now be "
                                       "restarted."),
                    PromptIcon::kError);
  // Stays empty when saving fails; the restart still goes ahead, without the queue.
  QStringList arguments;
  try {
    const std::filesystem::path file =
        SaveRestoreState(state, options_.state_folder.empty() ? StateFolder() : options_.state_folder);
    arguments << QStringLiteral("--restore") << QString::fromStdString(file.string());
  } catch (const std::exception& e) {
    prompter_.Message(this, QStringLiteral("Galvora Server Connection"),
                      QStringLiteral("The page queue could not be kept for the restart:\n") +
                          QString::fromStdString(e.what()),
                      PromptIcon::kWarning);
  }
  // Writes pending settings out now, so that the new process reads the current ones.
  QSettings(QStringLiteral("Kellivant"), QStringLiteral("Galvora")).sync();
  const QString program = QApplication::applicationFilePath();
  const QProcessEnvironment environment = RestartEnvironment(state);  // the password, if any
  if (options_.start_process)
    options_.start_process(program, arguments, environment);
  else
    StartCopy(program, arguments, environment);
  EndProgram();
}

// QCoreApplication::exit only asks the event loop to finish and then returns, so callers must
// return right after this. loading_ keeps the reactions that test it quiet until then.
void TfrmGLMain::EndProgram() {
  loading_ = true;
  if (options_.end_program) {
    options_.end_program();
    return;
  }
  QCoreApplication::exit(0);
}

}  // namespace galvora::console
