/*
 * Probes the database on a pool thread and hands each result to the handler on the watch's own
 * thread. Probe starts a run, RunProbe does the blocking work, and Done, queued back, calls the
 * handler. The in_flight_ flag keeps runs from overlapping, which is why the probe connection
 * needs no lock; the lock covers only the watch pointer and the session request.
 */
#include "console/database_watch.h"

#include <QMetaObject>
#include <QThreadPool>

#include "base/mutex.h"

namespace galvora::console {

std::string DatabaseIdentity(data::Database& db) {
  std::string identity;
  auto version = db.Query("select Version from DBVersion");
  identity = version->Next() ? version->GetText(0) : std::string();
  if (db.backend() == data::Backend::PostgreSQL) {
    try {
      auto system = db.Query("select system_identifier::text from pg_control_system()");
      if (system->Next()) identity += "/" + system->GetText(0);
    } catch (const data::DbError& e) {
      // Swallowing a lost session would return a shorter identity, which would look like another
      // database.
      if (e.session_lost()) throw;  // a role that may not read it: the version alone
    }
  }
  return identity;
}

// What the probes share with the watch: the probes' own connection, the request for a fresh
// session, and the watch to report to (cleared when it goes).
struct DatabaseWatch::Shared {
  explicit Shared(Opener o) : open(std::move(o)) {}
  const Opener open;
  std::unique_ptr<data::Database> connection;  // used by one probe at a time
  // Tells a first connection from a renewed one, also across failed probes.
  bool had_connection = false;
  Mutex lock;
  DatabaseWatch* watch GUARDED_BY(lock) = nullptr;
  bool session_wanted GUARDED_BY(lock) = false;
};

DatabaseWatch::DatabaseWatch(Opener open, std::chrono::milliseconds interval, Handler handler, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>(std::move(open))), handler_(std::move(handler)) {
  {
    MutexLock hold(shared_->lock);
    shared_->watch = this;
  }
  timer_.setInterval(interval);
  connect(&timer_, &QTimer::timeout, this, [this] { Probe(); });
  timer_.start();
  Probe();
}

DatabaseWatch::~DatabaseWatch() {
  MutexLock hold(shared_->lock);
  shared_->watch = nullptr;
}

void DatabaseWatch::RequestSession() {
  MutexLock hold(shared_->lock);
  shared_->session_wanted = true;
}

void DatabaseWatch::ProbeNow() {
  if (in_flight_) {
    again_ = true;
    return;
  }
  Probe();
}

namespace {

// One probe on the shared connection (a template: the shared state is the watch's own type).
DatabaseWatch::Report RunProbe(auto& shared) {
  DatabaseWatch::Report report;
  bool broke = false;
  try {
    if (shared.connection) {
      try {
        report.identity = DatabaseIdentity(*shared.connection);
      } catch (const data::DbError&) {
        shared.connection.reset();
        broke = true;
      }
    }
    if (!shared.connection) {
      shared.connection = shared.open();
      report.identity = DatabaseIdentity(*shared.connection);
      // After a failed probe the connection is gone but had_connection is still true, so the next
      // success counts as a break and brings a fresh session.
      broke = broke || shared.had_connection;
      shared.had_connection = true;
    }
    bool wanted = false;
    {
      MutexLock hold(shared.lock);
      wanted = shared.session_wanted;
    }
    if (broke || wanted) {
      report.fresh = shared.open();
      MutexLock hold(shared.lock);
      // Cleared only after open succeeded: if it throws, the request stands for the next probe.
      shared.session_wanted = false;
    }
    report.reachable = true;
  } catch (const std::exception& e) {
    shared.connection.reset();
    report = DatabaseWatch::Report{};
    report.reason = e.what();
  }
  return report;
}

}  // namespace

void DatabaseWatch::Probe() {
  if (in_flight_) return;
  in_flight_ = true;
  QThreadPool::globalInstance()->start([shared = shared_] {
    auto report = std::make_shared<Report>(RunProbe(*shared));
    // The lock is held until the call is queued, so the destructor cannot finish in between; Qt
    // drops calls still queued for a destroyed object.
    MutexLock hold(shared->lock);
    if (!shared->watch) return;
    DatabaseWatch* watch = shared->watch;
    QMetaObject::invokeMethod(watch, [watch, report] { watch->Done(std::move(*report)); }, Qt::QueuedConnection);
  });
}

void DatabaseWatch::Done(Report report) {
  // Cleared before the handler runs, so a ProbeNow from inside it starts at once. Several requests
  // made during one probe lead to a single further probe.
  in_flight_ = false;
  handler_(std::move(report));
  if (again_) {
    again_ = false;
    Probe();
  }
}

}  // namespace galvora::console
