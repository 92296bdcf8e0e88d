// The birth-date condition of the ranking statements: one "between" line per age group.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

// Appends "and (", then "(" + column + " between <earliest> and <latest>)" for each age group
// with "or" between groups, then ")". The lists are the comma-separated dates of a page entry
// (latest birth dates, earliest birth dates), paired in order; each date becomes a literal of
// `dialect`. Nothing is added when both are empty; lists of different lengths throw
// std::invalid_argument.
void AppendBirthDateLines(std::string_view column, std::string_view latest_dates, std::string_view earliest_dates,
                          const data::Dialect& dialect, std::vector<std::string>& lines);

}  // namespace galvora::results
