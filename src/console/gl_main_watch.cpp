// The operator window's watch on its database session: the state in the Server Status box, the
// quiet renewal of a lost session, and the restart when the loss lasts past the bound or the
// server comes back as another database. While the loss lasts, the web service stays open (its
// pages answer 503 and recover by themselves) and operator actions that need the database show
// a notice instead of a dialog.
#include <QDateTime>
#include <QLabel>
#include <QStatusBar>

#include <stdexcept>

#include "console/console_start.h"
#include "console/database_watch.h"
#include "console/gl_main.h"

namespace galvora::console {

void TfrmGLMain::StartDatabaseWatch() {
  if (data::BackendOf(options_.db_uri) != data::Backend::PostgreSQL) return;  // a file is not lost
  delete watch_;
  watch_ = nullptr;
  identity_.clear();
  lost_since_.reset();
  ShowDatabaseState();
  const std::string uri = options_.db_uri;
  watch_ = new DatabaseWatch([uri] { return OpenScoringDatabase(uri); }, options_.watch_interval,
                             [this](DatabaseWatch::Report report) {
                               if (restarting_) return;
                               if (!report.reachable) {
                                 DatabaseUnavailable();
                                 return;
                               }
                               if (identity_.empty()) identity_ = report.identity;
                               if (report.identity != identity_) {
                                 HandleApplicationError(std::runtime_error("the server holds another database"));
                                 return;
                               }
                               if (report.fresh) db_ = std::move(report.fresh);
                               else if (lost_since_) return;  // the window's session is still to be renewed
                               lost_since_.reset();
                               statusBar()->clearMessage();
                               ShowDatabaseState();
                             },
                             this);
}

// The window's session is gone: a fresh one is asked for; past the bound, the restart.
void TfrmGLMain::DatabaseUnavailable() {
  if (restarting_) return;
  const auto now = std::chrono::steady_clock::now();
  if (!lost_since_) {
    lost_since_ = now;
    lost_at_ = QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss"));
  }
  if (now - *lost_since_ >= options_.lost_bound) {
    HandleApplicationError(std::runtime_error("the database server stayed away"));
    return;
  }
  if (watch_) {
    watch_->RequestSession();
    watch_->ProbeNow();
  }
  statusBar()->showMessage(QStringLiteral("The database is unavailable; retrying"));
  ShowDatabaseState();
}

void TfrmGLMain::ShowDatabaseState() {
  lblDatabase->setText(lost_since_ ? QStringLiteral("Database: lost since %1, retrying").arg(lost_at_)
                                   : QStringLiteral("Database: connected"));
}

}  // namespace galvora::console
