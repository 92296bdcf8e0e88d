/*
 * Builds the birth-date condition by walking two date lists in step, one pair per age group, and
 * appending the SQL lines to the caller's statement.
 */
#include "results/birth_date_sql.h"

#include <stdexcept>

#include "results/list_utils.h"

namespace galvora::results {

void AppendBirthDateLines(std::string_view column, std::string_view latest_dates, std::string_view earliest_dates,
                          const data::Dialect& dialect, std::vector<std::string>& lines) {
  if (latest_dates.empty() && earliest_dates.empty()) return;
  const auto mismatch = [&] {
    return std::invalid_argument("Birth-date lists of different lengths: " + std::string(latest_dates) + " / " +
                                 std::string(earliest_dates));
  };
  // The walk consumes these copies, leaving the parameters whole for the mismatch message.
  std::string_view latest = latest_dates, earliest = earliest_dates, last, first;
  lines.push_back("and (");
  while (NextListItem(latest, last)) {
    if (!NextListItem(earliest, first)) throw mismatch();
    lines.push_back("(" + std::string(column) + " between " + dialect.DateLiteral(first) + " and " +
                    dialect.DateLiteral(last) + ")");
    // Text left in the list means another group follows, so no "or" trails the last one.
    if (!latest.empty()) lines.push_back("or");
  }
  if (!earliest.empty()) throw mismatch();
  lines.push_back(")");
}

}  // namespace galvora::results
