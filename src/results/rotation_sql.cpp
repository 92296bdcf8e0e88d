// Composes the per-apparatus statement of the rotation status page.
#include "results/birth_date_sql.h"
#include "results/rotation_sql.h"

#include <cstdint>
#include <stdexcept>

#include "results/list_utils.h"

namespace galvora::results {
namespace {

// These lists are pasted into the statement as they are, so anything but quoted literals is
// refused. An empty list passes and later adds no condition.
void RequireQuotedList(std::string_view list, std::string_view what) {
  if (!list.empty() && !IsQuotedLiteralList(list))
    throw std::invalid_argument("Malformed " + std::string(what) +
                                " list (expected quoted values such as 'A','B'): " + std::string(list));
}

}  // namespace

std::string CodeLetter(int value) {
  // The sum is made in 64 bits so that a value near the int limit cannot overflow. For example, 2
  // gives code 66, "B", while 63 gives 127 and so "?".
  const std::int64_t code = std::int64_t{64} + value;
  if (code < 33 || code > 126) return "?";
  return std::string(1, static_cast<char>(code));
}

std::vector<std::string> BuildRotationSql(const RotationSqlParams& p, const data::Dialect& dialect) {
  // The number becomes part of column names such as g1.e3final, so it is checked before any are
  // built.
  if (p.apparatus < 1 || p.apparatus > 6)
    throw std::invalid_argument("Apparatus out of range: " + std::to_string(p.apparatus));
  RequireQuotedList(p.levels, "level");
  RequireQuotedList(p.sessions, "session");

  const std::string e = "g1.e" + std::to_string(p.apparatus);
  // With ncaa each apparatus has its own order column, such as g1.e3order. The general column goes
  // through Ident because order is a reserved word in SQL.
  const std::string order = p.ncaa ? e + "order" : "g1." + data::Dialect::Ident("order");

  std::vector<std::string> lines;
  lines.reserve(20);
  // ReadCell reads by position, so the columns here and in the next line must stay in step with
  // rotation_col.
  lines.push_back("select " + order + ", g1.num, g1.first_name, g1.last_name, g2." +
                  data::Dialect::Ident("short name") + ", g1.country, g1.session, g1.flight,");
  lines.push_back(e + "final, " + e + "S1, " + e + "start, " + e + "bscore, " + e + "dbonus, " + e + "adj");
  lines.push_back("from gymnasts g1, gyms g2");
  lines.push_back("where g1.meetid = " + std::to_string(p.meet_id));
  lines.push_back("and g1.gym = g2.gymid");
  lines.push_back("and g1.events = " + std::to_string(p.event_group));
  lines.push_back("and g1.scratched = FALSE");
  lines.push_back("and g1.squad = " + data::Dialect::Quote(p.squad_letter));
  if (p.flight == 1) lines.push_back("and g1.flight = 'A'");
  if (p.flight == 2) lines.push_back("and g1.flight = 'B'");
  if (p.missing_only) lines.push_back("and " + e + "S1 is null");
  if (p.ncaa) lines.push_back("and (" + e + "flag = TRUE or " + order + " is not null)");
  if (!p.levels.empty())
    lines.push_back("and g1." + data::Dialect::Ident("level") + " in (" + std::string(p.levels) + ")");
  if (!p.sessions.empty()) lines.push_back("and g1.session in (" + std::string(p.sessions) + ")");

  // Added conditions belong to the where clause, so this has to run before the order by line is
  // appended.
  AppendBirthDateLines("g1.birthday", p.latest_birth_dates, p.earliest_birth_dates, dialect, lines);

  lines.push_back("order by " + data::Dialect::Asc("g1.session") + ", " + data::Dialect::Asc(order) + ", g1.num");
  return lines;
}

}  // namespace galvora::results
