// Composes the individual ranking's selection statement from checked page parameters.
#include "results/birth_date_sql.h"
#include "results/rank_event_sql.h"

#include <stdexcept>

#include "results/list_utils.h"

namespace galvora::results {
namespace {

void RequireQuotedList(std::string_view list, std::string_view what) {
  if (!IsQuotedLiteralList(list))
    throw std::invalid_argument("Malformed " + std::string(what) +
                                " list (expected quoted values such as 'A','B'): " + std::string(list));
}

std::string Apparatus(int selector) { return "E" + std::to_string(selector); }

}  // namespace

std::vector<std::string> BuildRankEventSql(const RankEventParams& p, std::string_view gymnast_table,
                                           const data::Dialect& dialect) {
  if (!p.gyms.empty() && !IsIntegerList(p.gyms))
    throw std::invalid_argument("Malformed gym list (expected integers such as 12,15): " + std::string(p.gyms));
  if (!p.sessions.empty()) RequireQuotedList(p.sessions, "session");
  if (!p.levels.empty()) RequireQuotedList(p.levels, "level");

  std::vector<std::string> lines;
  lines.reserve(16);
  lines.push_back("select * from " + std::string(gymnast_table));
  lines.push_back("where meetid = " + std::to_string(p.meet_id));
  lines.push_back("and events = " + std::to_string(p.event_group));
  lines.push_back("and scratched = FALSE");
  if (!p.gyms.empty()) lines.push_back("and Gym in (" + std::string(p.gyms) + ")");
  if (!p.sessions.empty()) lines.push_back("and Session in (" + std::string(p.sessions) + ")");
  if (!p.levels.empty()) lines.push_back("and Level in (" + std::string(p.levels) + ")");
  if (p.only_two_attempts && RanksTwoAttemptEvent(p)) lines.push_back("and E7S1 is not null");

  AppendBirthDateLines("Birthday", p.latest_birth_dates, p.earliest_birth_dates, dialect, lines);

  const std::string e = Apparatus(p.selector);
  if (p.ncaa) {
    if (p.kind == RankingKind::AllAround)
      lines.push_back("and AAFlag = TRUE");
    else if (p.include_exhibition)
      lines.push_back("and ((" + e + "Flag = TRUE) or (AAFlag = TRUE) or (" + e + "Order is not null))");
    else
      lines.push_back("and ((" + e + "Flag = TRUE) or (AAFlag = TRUE))");
  }

  // The last term, the competitor number (unique within a meet), only orders rows the score
  // terms leave equal: without it they come in the order of the workspace's copy, or of another
  // ranking's index the connection made earlier, and one database state could give two pages.
  lines.push_back("order by");
  if (p.kind == RankingKind::AllAround)
    lines.push_back(data::Dialect::Desc("AA") + ", Num");
  else if (p.method1)
    lines.push_back(data::Dialect::Desc(e + "Final") + ", Num");
  else
    lines.push_back(data::Dialect::Desc(e + "Final") + ", " + data::Dialect::Desc("AA") + ", Num");
  return lines;
}

}  // namespace galvora::results
