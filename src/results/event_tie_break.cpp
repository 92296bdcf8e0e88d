// Reads the selected gymnasts into tie-break records, sorts them and marks the ties.
#include "results/event_tie_break.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <tuple>

#include "results/list_utils.h"
#include "results/numbers.h"
#include "results/order_index.h"

namespace galvora::results {
namespace {

constexpr int kEvents = 6;
constexpr std::size_t kCountedValues = 8;  // tie values filled from the working arrays

double R(double x) { return FormatRound(x, "##0.000"); }

// Negative when a is the higher value (ranks first).
int Descending(double a, double b) { return a > b ? -1 : (a < b ? 1 : 0); }

int CompareTieValues(const TTieBreakRec& a, const TTieBreakRec& b) {
  for (std::size_t i = 0; i < a.TieValues.size(); ++i)
    if (const int c = Descending(a.TieValues[i], b.TieValues[i])) return c;
  return 0;
}

std::string Column(int event, std::string_view name) { return "E" + std::to_string(event) + std::string(name); }

// Column indexes of an apparatus ranking, resolved once per query.
struct EventColumns {
  int num, aa, final;
  int bscore = -1, start = -1;                     // method 1
  int adj = -1, bscore7 = -1, start7 = -1, adj7 = -1;  // method 1, two attempts

  EventColumns(const data::Rows& rows, const RankEventParams& p, bool two_attempts)
      : num(rows.Index("Num")), aa(rows.Index("AA")), final(rows.Index(Column(p.selector, "Final"))) {
    if (!p.method1) return;
    bscore = rows.Index(Column(p.selector, "BScore"));
    start = rows.Index(Column(p.selector, "Start"));
    if (!two_attempts) return;
    adj = rows.Index(Column(p.selector, "Adj"));
    bscore7 = rows.Index("E7BScore");
    start7 = rows.Index("E7Start");
    adj7 = rows.Index("E7Adj");
  }
};

void ReadEventRow(const data::Rows& rows, const EventColumns& c, bool method1, bool two_attempts,
                  TTieBreakRec& rec) {
  rec.Num = static_cast<std::int32_t>(rows.GetInt(c.num));
  rec.AA = R(rows.GetDouble(c.aa));
  rec.Final = R(rows.GetDouble(c.final));
  if (!method1) return;
  auto& C = rec.TieValues;
  const double bscore = rows.GetDouble(c.bscore);
  const double start = rows.GetDouble(c.start);
  if (!two_attempts) {
    C[0] = R(bscore);  // execution
    C[1] = R(start);   // difficulty
    return;
  }
  const double bscore7 = rows.GetDouble(c.bscore7);
  const double start7 = rows.GetDouble(c.start7);
  // An attempt without difficulty contributes nothing to the total and the execution.
  const double total1 = start == 0 ? 0.0 : R(bscore + start + rows.GetDouble(c.adj));
  const double total2 = start7 == 0 ? 0.0 : R(bscore7 + start7 + rows.GetDouble(c.adj7));
  const double exec1 = start == 0 ? 0.0 : R(bscore);
  const double exec2 = start7 == 0 ? 0.0 : R(bscore7);
  C[0] = std::max(total1, total2);
  C[1] = std::max(exec1, exec2);
  C[2] = std::max(R(start), R(start7));
}

// Column indexes of an all-around or meet ranking, resolved once per query.
struct AllAroundColumns {
  int num, aa;
  std::array<int, kEvents> final{}, bscore{}, start{};

  AllAroundColumns(const data::Rows& rows, const RankEventParams& p)
      : num(rows.Index("Num")), aa(rows.Index("AA")) {
    for (int i = 1; i <= kEvents; ++i) {
      final[i - 1] = rows.Index(i == p.two_attempt_event ? std::string("E7AAFinal") : Column(i, "Final"));
      if (!p.method1) continue;
      bscore[i - 1] = rows.Index(Column(i, "BScore"));
      start[i - 1] = rows.Index(Column(i, "Start"));
    }
  }
};

void ReadAllAroundRow(const data::Rows& rows, const AllAroundColumns& c, bool method1, TTieBreakRec& rec) {
  rec.Num = static_cast<std::int32_t>(rows.GetInt(c.num));
  rec.AA = R(rows.GetDouble(c.aa));
  std::array<double, kCountedValues> C{};
  for (int i = 0; i < kEvents; ++i) C[i] = R(rows.GetDouble(c.final[i]));
  SortDescending(C);
  if (!method1) {
    std::copy(C.begin(), C.end(), rec.TieValues.begin());
    return;
  }
  std::array<double, kEvents> E{}, D{};
  for (int i = 0; i < kEvents; ++i) {
    E[i] = R(rows.GetDouble(c.bscore[i]));
    D[i] = R(rows.GetDouble(c.start[i]));
  }
  SortDescending(E);
  SortDescending(D);
  // Sum of all six scores first, then of the best five, ... down to the best one.
  double sum = 0;
  for (int k = 0; k < kEvents; ++k) {
    sum += C[k];
    rec.TieValues[kEvents - 1 - k] = R(sum);
  }
  double e = 0, d = 0;
  for (int i = 0; i < kEvents; ++i) e += E[i];
  for (int i = 0; i < kEvents; ++i) d += D[i];
  rec.TieValues[6] = R(e);
  rec.TieValues[7] = R(d);
}

}  // namespace

int CompareByAAThenTieValues(const TTieBreakRec& a, const TTieBreakRec& b) {
  if (const int c = Descending(a.AA, b.AA)) return c;
  return CompareTieValues(a, b);
}

int CompareByFinalThenTieValues(const TTieBreakRec& a, const TTieBreakRec& b) {
  if (const int c = Descending(a.Final, b.Final)) return c;
  return CompareTieValues(a, b);
}

int CompareByFinalThenAA(const TTieBreakRec& a, const TTieBreakRec& b) {
  if (const int c = Descending(a.Final, b.Final)) return c;
  return Descending(a.AA, b.AA);
}

void OrderAndMarkTies(std::vector<TTieBreakRec>& records, RankingKind kind, bool method1) {
  const bool all_around = kind == RankingKind::AllAround;
  const auto compare = all_around ? CompareByAAThenTieValues
                       : method1  ? CompareByFinalThenTieValues
                                  : CompareByFinalThenAA;
  // Records the ranking's keys leave equal are ordered by competitor number, so the list does
  // not depend on the order the workspace returned them in (nor on the sort's instability).
  std::sort(records.begin(), records.end(), [compare](const TTieBreakRec& a, const TTieBreakRec& b) {
    const int c = compare(a, b);
    return c != 0 ? c < 0 : a.Num < b.Num;
  });

  const std::size_t tie_count = all_around ? std::tuple_size_v<decltype(TTieBreakRec::TieValues)> : kCountedValues;
  MarkTies(
      records.size(),
      [&](std::size_t i) {
        return all_around ? records[i].AA == records[i + 1].AA : records[i].Final == records[i + 1].Final;
      },
      [&](std::size_t i) {
        if (!all_around && !method1) return records[i].AA == records[i + 1].AA;
        return SameValues(records[i].TieValues, records[i + 1].TieValues, tie_count);
      },
      [&](std::size_t i, int code, std::string_view mark) {
        records[i].TieCode = code;
        records[i].TieMark = mark;
      });
}

void TEventTieBreak::RankEvent(const RankEventParams& p) {
  if (database_ == nullptr) throw std::logic_error("TEventTieBreak: no gymnast database bound");
  const bool two_attempts = p.only_two_attempts && RanksTwoAttemptEvent(p);

  const std::vector<std::string> lines = BuildRankEventSql(p, gymnast_table_, database_->dialect());
  std::string sql;
  for (const std::string& line : lines) {
    if (!sql.empty()) sql += '\n';
    sql += line;
  }

  // The index matching the statement's order: NULL is the lowest value in an index, as in the
  // statement's descending terms (NULLS LAST).
  const std::string final = Column(p.selector, "Final");
  if (p.kind == RankingKind::AllAround)
    EnsureOrderIndex(*database_, gymnast_table_, "rank_aa", "AA desc, Num");
  else if (p.method1)
    EnsureOrderIndex(*database_, gymnast_table_, "rank_" + final, final + " desc, Num");
  else
    EnsureOrderIndex(*database_, gymnast_table_, "rank_" + final + "_aa", final + " desc, AA desc, Num");

  // Fill a fresh list so that any failure leaves the previous ranking as it was.
  std::vector<TTieBreakRec> fresh;
  fresh.reserve(std::max<std::size_t>(ranking_.size(), 64));
  {
    const std::unique_ptr<data::Rows> rows = database_->Query(sql);
    if (p.kind == RankingKind::Event) {
      const EventColumns columns(*rows, p, two_attempts);
      while (rows->Next()) ReadEventRow(*rows, columns, p.method1, two_attempts, fresh.emplace_back());
    } else {
      const AllAroundColumns columns(*rows, p);
      while (rows->Next()) ReadAllAroundRow(*rows, columns, p.method1, fresh.emplace_back());
    }
  }  // the query is closed here

  OrderAndMarkTies(fresh, p.kind, p.method1);
  ranking_.swap(fresh);
}

}  // namespace galvora::results
