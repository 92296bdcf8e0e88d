// A deterministic, realistic demo scoring database (three meets with every feature the
// results pages use), and a live-scoring simulator that fills the missing routines of meet 2.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

// Creates the schema in an empty database and writes the demo meet in one transaction.
// SQLite files are switched to WAL journaling. Throws DbError (database) or
// std::invalid_argument (options); nothing is kept when it fails.
void WriteDemoMeet(data::Database& db, const DemoOptions& options);

// Scores up to `count` of the routines of meet 2 that are still missing, in running order
// (session, rotation, position in the squad, squad): judges' entries, start value, final,
// E7AAFinal and AA, each routine in its own transaction. Returns how many were scored
// (0 when the meet is complete).
int ScoreNextRoutines(data::Database& db, int count, std::uint32_t seed);

// Live scoring call after call, as ScoreNextRoutines, without reading the meet again for every
// call: what it read is kept while nobody else commits to the database, and read afresh after
// another connection's commit (or a failed write of its own). Uses `db` alone; `db` must outlive it.
class LiveScorer {
 public:
  explicit LiveScorer(data::Database& db);
  ~LiveScorer();
  LiveScorer(const LiveScorer&) = delete;
  LiveScorer& operator=(const LiveScorer&) = delete;

  // Scores up to `count` of the missing routines of meet 2 in running order; see ScoreNextRoutines.
  int ScoreNext(int count, std::uint32_t seed);

 private:
  struct State;
  void Load(std::string token);

  data::Database& db_;
  std::unique_ptr<State> state_;  // null before the first call and after a failed write
};

}  // namespace galvora::demo
