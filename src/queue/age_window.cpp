/*
 * Works out which birth dates belong to an age group and writes dates as text. Dates stored in the
 * group are used as they stand; otherwise whole years are taken off the age date, and a missing or
 * impossible date gives no window.
 */
#include "queue/age_window.h"

#include <cstdio>

namespace galvora::queue {
namespace {

using std::chrono::year_month_day;

// `date` moved back `count` years on the calendar, 29 February becoming 28 February; nothing
// when the year leaves the calendar's range.
std::optional<year_month_day> MinusYears(year_month_day date, long long count) {
  const long long year = static_cast<int>(date.year()) - count;
  if (year < static_cast<int>(std::chrono::year::min()) || year > static_cast<int>(std::chrono::year::max())) {
    return std::nullopt;
  }
  // Input dates are valid, so only 29 February can fail here: 2024-02-29 less one year becomes
  // 2023-02-28.
  const year_month_day moved{std::chrono::year(static_cast<int>(year)), date.month(), date.day()};
  if (moved.ok()) return moved;
  return year_month_day(std::chrono::year_month_day_last(moved.year(), std::chrono::month_day_last(moved.month())));
}

}  // namespace

std::optional<BirthDateWindow> AgeWindow(const AgeGroup& group, std::optional<year_month_day> age_date) {
  if (group.use_dates) {
    if (!group.start_date || !group.end_date || !group.start_date->ok() || !group.end_date->ok()) {
      return std::nullopt;
    }
    return BirthDateWindow{*group.start_date, *group.end_date};
  }
  if (!age_date || !age_date->ok()) return std::nullopt;

  // For ages 8 to 9 on 2024-09-01, the latest date is 2016-09-01 and the earliest 2014-09-02,
  // since anyone born a day sooner has turned 10. The 1LL keeps the sum from overflowing.
  const long long oldest = group.high_age == 99 ? 99 : group.high_age + 1LL;
  const auto latest = MinusYears(*age_date, group.low_age);
  const auto before_earliest = MinusYears(*age_date, oldest);
  if (!latest || !before_earliest) return std::nullopt;
  const year_month_day earliest{std::chrono::sys_days(*before_earliest) + std::chrono::days(1)};
  if (!earliest.ok()) return std::nullopt;
  return BirthDateWindow{earliest, *latest};
}

std::string FormatIsoDate(year_month_day date) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

}  // namespace galvora::queue
