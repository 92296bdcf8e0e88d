// Birth-date windows: the earliest and latest birth date of the gymnasts of one age group.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace galvora::queue {

// The age-group settings a window is computed from (the AgeGroups record).
struct AgeGroup {
  bool use_dates = false;                           // Use_Dates: the window is given directly
  std::optional<std::chrono::year_month_day> start_date;  // Start_Date (earliest birth date)
  std::optional<std::chrono::year_month_day> end_date;    // End_Date (latest birth date)
  int low_age = 0;                                  // Low_Age
  int high_age = 0;                                 // High_Age; 99 means no upper limit
};

struct BirthDateWindow {
  std::chrono::year_month_day earliest;
  std::chrono::year_month_day latest;
};

// The window of `group`. With use_dates it is [start_date, end_date]. Otherwise it is computed
// from `age_date`, the age-determination date of the event group, level and meet:
// latest = age_date minus low_age years; earliest = (age_date minus N years) plus one day, with
// N = high_age + 1, or 99 when high_age is 99. Years are subtracted on the calendar; 29 February
// becomes 28 February in a year without it.
// Nothing when there is no age date (the caller tells the operator), when use_dates is set but a
// date is missing, or when a date falls outside the calendar.
std::optional<BirthDateWindow> AgeWindow(const AgeGroup& group,
                                         std::optional<std::chrono::year_month_day> age_date);

// "yyyy-mm-dd".
std::string FormatIsoDate(std::chrono::year_month_day date);

}  // namespace galvora::queue
