// Individual ranking of one meet: selects the gymnasts of an apparatus, all-around or meet
// table from the connection's workspace, orders them by score and tie values, marks ties.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"
#include "results/rank_event_sql.h"

namespace galvora::results {

// One ranked gymnast. Scores are three-decimal values (rounded with the "##0.000" pattern).
struct TTieBreakRec {
  std::int32_t Num = -1;               // competitor number
  double AA = 0;                       // all-around score
  double Final = 0;                    // final of the ranked apparatus (kind "E" only)
  std::array<double, 18> TieValues{};  // compared in index order
  std::string TieMark;                 // " ", "T" or "*"
  std::int32_t TieCode = 0;            // -3..3
};

// Order of two records: negative when a ranks before b, positive after, 0 when every key
// is equal. All keys are compared from the highest value down.
int CompareByAAThenTieValues(const TTieBreakRec& a, const TTieBreakRec& b);     // AA, TieValues
int CompareByFinalThenTieValues(const TTieBreakRec& a, const TTieBreakRec& b);  // Final, TieValues
int CompareByFinalThenAA(const TTieBreakRec& a, const TTieBreakRec& b);         // Final, AA

// Sorts records with the comparer of the ranking, records it leaves equal by competitor
// number (so the result does not depend on the input order), and sets their tie codes and marks.
void OrderAndMarkTies(std::vector<TTieBreakRec>& records, RankingKind kind, bool method1);

// The individual tie-break of one pooled connection; used by one request at a time.
class TEventTieBreak {
 public:
  TEventTieBreak() = default;
  TEventTieBreak(const TEventTieBreak&) = delete;
  TEventTieBreak& operator=(const TEventTieBreak&) = delete;

  // Binds the ranking query to the connection's workspace (which must outlive this object).
  void SetGymnastDatabase(data::Database& workspace) { database_ = &workspace; }
  void SetGymnastTable(std::string_view table) { gymnast_table_ = table; }
  const std::string& GymnastTable() const { return gymnast_table_; }

  // Rebuilds Ranking from the workspace's gymnast table. A malformed list
  // (std::invalid_argument), a database error (data::DbError) or a missing column propagates
  // before Ranking changes, so it then still holds the previous call's records.
  void RankEvent(const RankEventParams& params);

  // One record per selected gymnast, in ranked order, from the last successful RankEvent.
  const std::vector<TTieBreakRec>& Ranking() const { return ranking_; }

 private:
  data::Database* database_ = nullptr;
  std::string gymnast_table_;
  std::vector<TTieBreakRec> ranking_;
};

}  // namespace galvora::results
