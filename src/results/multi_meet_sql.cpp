// Composes the combined ranking's statement from checked page parameters.
#include "results/birth_date_sql.h"
#include "results/multi_meet_sql.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "results/list_utils.h"

namespace galvora::results {
namespace {

using data::Dialect;

// The checked text is later concatenated into the statement unchanged, so a list that
// IsQuotedLiteralList refuses has to stop here. The second argument only names the list in the
// message.
void RequireQuotedList(std::string_view list, std::string_view what) {
  if (!IsQuotedLiteralList(list))
    throw std::invalid_argument("Malformed " + std::string(what) +
                                " list (expected quoted values such as 'A','B'): " + std::string(list));
}

// "g" + m and "s" + m: the table alias and the column alias prefix of meet m.
std::string G(int m) { return "g" + std::to_string(m); }
std::string S(int m) { return "s" + std::to_string(m); }

// Meets 1 and 2 share their lines and are written without consulting the flags, while meets 3 and
// 4 add lines of their own when present. The alias is the meet followed by the event, so event 2
// of meet 3 reads g3.E2Final as s3e2. Each line ends in a comma because the score expression still
// follows in the select list.
void AddMeetViewColumns(const MultiMeetQuery& q, std::vector<std::string>& lines) {
  for (int e = 1; e <= 6; ++e) {
    const std::string n = std::to_string(e);
    lines.push_back("g1.E" + n + "Final   as s1e" + n + ", g2.E" + n + "Final   as s2e" + n + ",");
  }
  lines.push_back("g1.E7AAFinal as s1e7, g2.E7AAFinal as s2e7,");
  lines.push_back("g1.AA        as s1aa, g2.AA        as s2aa,");
  for (int m = 3; m <= 4; ++m) {
    if (!q.present[m - 1]) continue;
    for (int e = 1; e <= 6; ++e) {
      const std::string n = std::to_string(e);
      lines.push_back(G(m) + ".E" + n + "Final   as " + S(m) + "e" + n + ",");
    }
    lines.push_back(G(m) + ".E7AAFinal as " + S(m) + "e7,");
    lines.push_back(G(m) + ".AA        as " + S(m) + "aa,");
  }
}

// Pairs the chosen event's columns with the E7 columns of the same meet, whose aliases have a 7
// after the meet number. For meet 2 and view 3, g2.E3Start becomes s2start and g2.E7Start becomes
// s27start. The final score has the bare alias s2.
void AddApparatusColumns(int m, int view, std::vector<std::string>& lines) {
  const std::string g = G(m);
  const std::string s = S(m);
  const std::string e = g + ".E" + std::to_string(view);
  lines.push_back(e + "Final as  " + s + ",");
  lines.push_back(e + "Start as  " + s + "start,  " + g + ".E7Start as  " + s + "7start,");
  lines.push_back(e + "BScore as " + s + "bscore, " + g + ".E7BScore as " + s + "7bscore,");
  lines.push_back(e + "DBonus as " + s + "dbonus, " + g + ".E7DBonus as " + s + "7dbonus,");
  lines.push_back(e + "Adj as    " + s + "adj,    " + g + ".E7Adj as    " + s + "7adj,");
  for (int j = 1; j <= 7; ++j) {
    const std::string judge = "S" + std::to_string(j);
    const std::string alias = "s" + std::to_string(j);
    lines.push_back(e + judge + " as     " + s + alias + ",     " + g + ".E7" + judge + " as     " + s + "7" +
                    alias + ",");
  }
}


}  // namespace

// Turns either separator into a point while counting, then converts the normalised copy. "0,50"
// becomes "0.50" and gives 0.5, and "1.2.3" is refused for its two separators.
double ParseWeight(std::string_view text) {
  std::string normal(text);
  std::size_t separators = 0;
  std::size_t digits = 0;
  for (char& c : normal) {
    if (c == ',' || c == '.') {
      c = '.';
      ++separators;
    } else if (c >= '0' && c <= '9') {
      ++digits;
    } else {
      // Clearing the count makes the test after the loop fail, so "1e3" or "0.5 " is refused
      // although digits were already seen.
      digits = 0;
      break;
    }
  }
  double value = 0;
  if (digits > 0 && separators <= 1) {
    const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value,
                                           std::chars_format::fixed);
    // The end pointer must reach the end of the text, so a number that was read only in part is
    // refused. A digit string too large for a double reports an error code and also ends in the
    // exception.
    if (ec == std::errc() && ptr == normal.data() + normal.size() && std::isfinite(value)) return value;
  }
  throw std::invalid_argument("'" + std::string(text) + "' is not a valid weight");
}

std::string SqlNumber(double value) {
  if (!std::isfinite(value) || value < 0) throw std::invalid_argument("weight out of range");
  // Fixed notation writes no exponent, so the largest double needs 309 digits and very small ones
  // about 326 characters.
  char buf[400];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc()) throw std::invalid_argument("weight out of range");
  return std::string(buf, res.ptr);
}

// The selector and the three lists are checked before the first line is built. The lines then
// follow SQL clause order, so each block relies on the punctuation the previous one left. The view
// picks the score columns, the field that is weighted and the NCAA filter; the joins and the other
// filters are the same for each view.
std::vector<std::string> BuildMultiMeetSql(const MultiMeetQuery& q, const Dialect& dialect) {
  const bool meet_view = q.view == kMeetView;
  const bool aa_view = q.view == kAllAroundView;
  if (!meet_view && !aa_view && (q.view < 1 || q.view > 6))
    throw std::invalid_argument("No combined ranking for the event selector " + std::to_string(q.view));
  if (!q.gyms.empty() && !IsIntegerList(q.gyms))
    throw std::invalid_argument("Malformed gym list (expected integers such as 12,15): " + std::string(q.gyms));
  if (!q.levels.empty()) RequireQuotedList(q.levels, "level");
  if (!q.sessions.empty()) RequireQuotedList(q.sessions, "session");

  // The weight of an unused third or fourth meet is not converted, so a leftover bad value there
  // does not throw. The flags of meets 1 and 2 must stay true, as they are by default, because the
  // score expression uses their weight texts without asking.
  std::array<std::string, 4> weights;
  for (int m = 1; m <= 4; ++m)
    if (q.present[m - 1]) weights[m - 1] = SqlNumber(q.weights[m - 1]);
  const auto present = [&q](int m) { return m <= 2 || q.present[m - 1]; };
  const std::string apparatus = std::to_string(q.view);
  const std::string level = Dialect::Ident("level");

  std::vector<std::string> lines;
  lines.reserve(96);
  // Name, gym, country and level are taken from the gymnast's row in meet 1, whatever the other
  // meets hold.
  lines.push_back("select g1.meetid, g1.num, g1.first_name, g1.last_name, gyms." + Dialect::Ident("short name") +
                  ", g1.uscitizen, g1.country, g1." + level + ",");

  if (meet_view) {
    AddMeetViewColumns(q, lines);
  } else if (aa_view) {
    lines.push_back("g1.AA as s1, g2.AA as s2,");
    for (int m = 3; m <= 4; ++m)
      if (present(m)) lines.push_back(G(m) + ".AA as " + S(m) + ",");
  } else {
    for (int m = 1; m <= 4; ++m)
      if (present(m)) AddApparatusColumns(m, q.view, lines);
  }

  // The meet view ranks by the all-around score too; only an apparatus view weights a single
  // event, so view 4 gives .E4Final.
  const std::string score_field = meet_view || aa_view ? ".AA" : ".E" + apparatus + "Final";
  // With weights 0.6 and 0.4 in the all-around view the lines read (g1.AA * 0.6) + (g2.AA * 0.4)
  // as Score. SQL arithmetic on a null yields null, so a gymnast lacking one of the scores gets a
  // null Score and not a partial sum.
  lines.push_back("(g1" + score_field + " * " + weights[0] + ")");
  for (int m = 2; m <= 4; ++m)
    if (present(m)) lines.push_back("+ (" + G(m) + score_field + " * " + weights[m - 1] + ")");
  lines.push_back("as Score");

  // The optional meets each bring a trailing comma, which is why gyms comes last and has none.
  lines.push_back("from gymnasts g1, gymnasts g2,");
  for (int m = 3; m <= 4; ++m)
    if (present(m)) lines.push_back("gymnasts " + G(m) + ",");
  lines.push_back("gyms");

  // These are inner joins on the competitor number alone, so a number without a row in one of the
  // used meets drops out of the ranking.
  lines.push_back("where g1.num = g2.num");
  for (int m = 3; m <= 4; ++m)
    if (present(m)) lines.push_back("and g1.num = " + G(m) + ".num");
  lines.push_back("and g1.gym = gyms.gymid");
  // Scratched, event group, gym, level, session and birthday are tested on meet 1's row only.
  lines.push_back("and g1.scratched = False");
  for (int m = 1; m <= 4; ++m)
    if (present(m)) lines.push_back("and " + G(m) + ".meetid = " + std::to_string(q.meets[m - 1]));
  lines.push_back("and g1.events = " + std::to_string(q.event_group));

  // An empty list means no restriction; writing it out would give an empty "in ()".
  if (!q.gyms.empty()) lines.push_back("and g1.gym in (" + std::string(q.gyms) + ")");
  if (!q.levels.empty()) lines.push_back("and g1." + level + " in (" + std::string(q.levels) + ")");
  if (!q.sessions.empty()) lines.push_back("and g1.session in (" + std::string(q.sessions) + ")");

  // The outer parentheses are needed because "and" binds tighter than "or": without them a set
  // flag would let in rows that fail the conditions above. The meet view gets no such filter.
  if (q.ncaa && !meet_view) {
    if (aa_view)
      lines.push_back("and g1.AAFlag = TRUE");
    else if (q.include_exhibition)
      lines.push_back("and ((g1.E" + apparatus + "Flag = TRUE) or (g1.AAFlag = TRUE) or (g1.E" + apparatus +
                      "Order is not null))");
    else
      lines.push_back("and ((g1.E" + apparatus + "Flag = TRUE) or (g1.AAFlag = TRUE))");
  }

  // The test applies to each used meet in every view, so one meet with a null E7S1 removes the
  // gymnast.
  if (q.only_two_attempts)
    for (int m = 1; m <= 4; ++m)
      if (present(m)) lines.push_back("and " + G(m) + ".E7S1 is not null");

  AppendBirthDateLines("g1.birthday", q.latest_birth_dates, q.earliest_birth_dates, dialect, lines);

  // Equal combined scores are listed by competitor number, so the order is the same on every
  // request and on both databases.
  lines.push_back("order by " + Dialect::Desc("Score") + ", g1.num");
  return lines;
}

}  // namespace galvora::results
