// DatabaseWatch: keeps an eye on the scoring database the window reads, off the window's thread.
// Every few seconds a probe on a connection of its own checks that the server answers and what
// database it is (DatabaseIdentity). When that connection broke and could be made again, or when
// the window asked for one, the probe also opens a fresh session for the window. Each probe's
// report reaches the handler on the window's thread; none arrives after the watch is destroyed.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "data/database.h"

namespace galvora::console {

// The version record and, on PostgreSQL, the cluster's system identifier (when the role may read
// it): another value means another database. Throws data::DbError.
std::string DatabaseIdentity(data::Database& db);

class DatabaseWatch : public QObject {
 public:
  struct Report {
    bool reachable = false;
    std::string identity;                   // when reachable
    std::string reason;                     // when not
    std::unique_ptr<data::Database> fresh;  // a new session for the window, when one was due
  };
  using Handler = std::function<void(Report)>;
  // `open` opens and checks a session on the database (OpenScoringDatabase in the program).
  using Opener = std::function<std::unique_ptr<data::Database>()>;

  DatabaseWatch(Opener open, std::chrono::milliseconds interval, Handler handler, QObject* parent = nullptr);
  ~DatabaseWatch() override;

  // The next probe opens a fresh session for the window.
  void RequestSession();
  // A probe now (or right after the one under way).
  void ProbeNow();

 private:
  struct Shared;
  void Probe();
  void Done(Report report);

  std::shared_ptr<Shared> shared_;
  Handler handler_;
  QTimer timer_;
  bool in_flight_ = false;
  bool again_ = false;
};

}  // namespace galvora::console
