// A deterministic, realistic demo scoring database (three meets with every feature the
// results pages use), and a live-scoring simulator that scores the session in progress.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "data/database.h"

namespace galvora::demo {

struct DemoOptions {
  int gymnasts = 300;      // competitors of the two-day meet (meets 1 and 2), 50 .. 20000
  std::uint32_t seed = 1;  // the same seed gives the same rows on every backend and machine
};

// Meet ids of the demo.
constexpr int kDemoDay1Meet = 1;           // complete, scoring method 0 (scores), 4 judges
constexpr int kDemoDay2Meet = 2;           // in progress, scoring method 2, 5 judges
constexpr int kDemoInternationalMeet = 3;  // method 1 (D + E), 7 judges, international style

// The session in progress: meet 2's afternoon session (women, levels 7-10), which the queue's
// Day 2 and combined pages show. The demo starts it half scored in running order; the sessions
// before it are complete and the men's evening session after it has not begun.
constexpr int kDemoLiveMeet = kDemoDay2Meet;
constexpr std::string_view kDemoLiveSession = "2";

// The version of what WriteDemoMeet writes, kept in SQLite files as PRAGMA user_version (the
// scoring schema's own DBVersion row is untouched). Raised whenever the demo's rows change, so
// that a default demo written by an older version is written anew.
constexpr int kDemoVersion = 2;

// Creates the schema in an empty database and writes the demo meet in one transaction.
// SQLite files are switched to WAL journaling and stamped with kDemoVersion. Throws DbError
// (database) or std::invalid_argument (options); nothing is kept when it fails.
void WriteDemoMeet(data::Database& db, const DemoOptions& options);

// The demo version a SQLite file was stamped with (0: none, an older demo or not a demo).
int ReadDemoVersion(data::Database& db);

// Scores up to `count` of the live session's routines that are still missing, in running
// order (rotation, position in the squad, squad): judges' entries, start value, final,
// E7AAFinal and AA, each routine in its own transaction. Returns how many were scored
// (0 when every routine of the session is scored).
int ScoreNextRoutines(data::Database& db, int count, std::uint32_t seed);

// The live session as people know it: session 2 ("Sun PM - Levels 7-10") of "Spring Classic 2025 - Day 2".
std::string LiveSessionName(data::Database& db);

// Clears every score of the live session (entries, finals, all-around) in one transaction, so
// that scoring starts over from its first rotation. Returns the routines there are to score.
int RestartLiveSession(data::Database& db);

// Live scoring call after call, as ScoreNextRoutines, without reading the meet again for every
// call: what it read is kept while nobody else commits to the database, and read afresh after
// another connection's commit (or a failed write of its own). Uses `db` alone; `db` must outlive it.
class LiveScorer {
 public:
  explicit LiveScorer(data::Database& db);
  ~LiveScorer();
  LiveScorer(const LiveScorer&) = delete;
  LiveScorer& operator=(const LiveScorer&) = delete;

  // Scores up to `count` of the live session's missing routines in running order; see ScoreNextRoutines.
  int ScoreNext(int count, std::uint32_t seed);

  // Starts the live session over, as RestartLiveSession; the next call scores its first routine.
  int Restart();

 private:
  struct State;
  void Load(std::string token);

  data::Database& db_;
  std::unique_ptr<State> state_;  // null before the first call and after a failed write
};

}  // namespace galvora::demo
