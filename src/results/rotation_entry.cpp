// Reading and checking the fields of a [Rotations] page entry.
#include "results/rotation_entry.h"

#include <stdexcept>

#include "queue/entry.h"
#include "results/list_utils.h"

namespace galvora::results {
namespace {

namespace field = queue::rotations_field;

// Field numbers start at 1. A number outside the entry gives the static empty string, so a short
// entry reads as if its last fields were empty; otherwise the reference lives only as long as the
// vector.
const std::string& Field(const std::vector<std::string>& fields, int n) {
  static const std::string kEmpty;
  return n >= 1 && static_cast<std::size_t>(n) <= fields.size() ? fields[static_cast<std::size_t>(n) - 1] : kEmpty;
}

// Only the exact text "1" sets a flag; an absent field leaves it false.
bool Flag(const std::vector<std::string>& fields, int n) { return Field(fields, n) == "1"; }

// An empty list passes unchecked and means that none was given.
std::string QuotedList(const std::vector<std::string>& fields, int n, std::string_view what) {
  const std::string& list = Field(fields, n);
  if (!list.empty() && !IsQuotedLiteralList(list))
    throw std::invalid_argument("Malformed " + std::string(what) + " list (expected quoted values such as 'A','B'): " +
                                list);
  return list;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape only, not the calendar: 2010-13-45 passes.
bool IsIsoDate(std::string_view d) {
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!IsDigit(d[i])) return false;
  return true;
}

}  // namespace

int CountIsoDates(std::string_view dates) {
  int count = 0;
  std::string_view rest = dates;
  std::string_view date;
  while (NextListItem(rest, date)) {
    if (!IsIsoDate(date))
      throw std::invalid_argument("Malformed birth-date list (expected yyyy-mm-dd dates): " + std::string(dates));
    ++count;
  }
  // A closing comma is refused here, whatever the loop made of the text after it.
  if (!dates.empty() && dates.back() == ',')
    throw std::invalid_argument("Malformed birth-date list (expected yyyy-mm-dd dates): " + std::string(dates));
  return count;
}

// In 'O''1','2' the doubled quote adds one quote character and the quote before the comma ends the
// value, giving O'1. Text that does not begin with a quote gives an empty value.
std::string FirstQuotedValue(std::string_view quoted_list) {
  std::string value;
  if (quoted_list.empty() || quoted_list.front() != '\'') return value;
  for (std::size_t i = 1; i < quoted_list.size(); ++i) {
    if (quoted_list[i] != '\'') {
      value += quoted_list[i];
    } else if (i + 1 < quoted_list.size() && quoted_list[i + 1] == '\'') {
      value += '\'';
      // Steps over the second quote of the pair, which would otherwise be read again as a possible
      // end of the value.
      ++i;
    } else {
      break;
    }
  }
  return value;
}

std::vector<std::string> SplitDoubleQuotedList(std::string_view list) {
  std::vector<std::string> values;
  std::string_view rest = list;
  std::string_view item;
  while (NextListItem(rest, item)) {
    // The length test keeps a lone quote character as it is, though it is both first and last; an
    // enclosed empty value becomes an empty string.
    if (item.size() >= 2 && item.front() == '"' && item.back() == '"') item = item.substr(1, item.size() - 2);
    values.emplace_back(item);
  }
  return values;
}

RotationEntry ReadRotationEntry(std::string_view entry) {
  const std::vector<std::string> fields = queue::EntryFields(entry);
  RotationEntry e;
  e.event_group = queue::ParseEntryInt(Field(fields, field::kEventGroup));
  e.meet_id = queue::ParseEntryInt(Field(fields, field::kMeet1));
  e.levels = QuotedList(fields, field::kLevels, "level");
  e.sessions = QuotedList(fields, field::kSessions, "session");
  e.latest_birth_dates = Field(fields, field::kLatestDates);
  e.earliest_birth_dates = Field(fields, field::kEarliestDates);
  // Counting also validates each date, so both lists are checked even when their lengths agree.
  // Equal lengths matter because the dates are used in pairs.
  if (CountIsoDates(e.latest_birth_dates) != CountIsoDates(e.earliest_birth_dates))
    throw std::invalid_argument("Birth-date lists of different lengths: " + e.latest_birth_dates + " / " +
                                e.earliest_birth_dates);
  e.ncaa = Flag(fields, field::kNcaa);
  e.show_gym = Flag(fields, field::kShowGym);
  e.method1 = Flag(fields, field::kScoreMethod1);
  e.international = Flag(fields, field::kInternational);
  e.by_squad = Flag(fields, field::kBySquad);
  e.use_dbonus = Flag(fields, field::kUseDBonus);
  // Needs e.sessions to be filled and checked already, since FirstQuotedValue does not check the
  // list itself.
  e.first_session = FirstQuotedValue(e.sessions);
  e.all_sessions = SplitDoubleQuotedList(Field(fields, field::kAllSessions));
  return e;
}

}  // namespace galvora::results
