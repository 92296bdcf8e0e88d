/*
 * Turns one page entry into a multi-line summary an operator can read. DescribeEntry takes the
 * title and kind from fields 1 and 2, and the kind decides which further fields are read and in
 * what order their lines appear. The small line builders each return one finished line and treat
 * an empty selection as no restriction, written "all". Value lists pass through SplitValueList, so
 * the quoting used in the entry doesn't reach the summary. Nothing is validated here, and no state
 * is kept between calls.
 */
#include "queue/entry_description.h"

#include "queue/entry.h"

namespace galvora::queue {
namespace {

std::string Join(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) {
    if (!text.empty()) text += ", ";
    text += value;
  }
  return text;
}

// "Sessions: all" for an empty list, else the values.
std::string ListLine(std::string_view name, std::string_view list,
                     const std::function<std::string(const std::string&)>& rename = {}) {
  // Renaming works on the unquoted values, so the callback gets a bare ID whichever list form the
  // entry uses. An ID for which it returns an empty name stays in the list unchanged.
  std::vector<std::string> values = SplitValueList(list);
  if (values.empty()) return std::string(name) + ": all";
  if (rename)
    for (std::string& value : values)
      if (std::string named = rename(value); !named.empty()) value = std::move(named);
  return std::string(name) + ": " + Join(values);
}

// Born between the earliest and the latest of each age group's window.
std::string AgesLine(std::string_view latest, std::string_view earliest) {
  // The dates are paired by position, and the parameters come in the opposite order to the printed
  // text: latest "2012-12-31" with earliest "2011-01-01" gives "born 2011-01-01 to 2012-12-31".
  // The size check below keeps first[i] in range.
  const std::vector<std::string> last = SplitValueList(latest);
  const std::vector<std::string> first = SplitValueList(earliest);
  if (last.empty() || last.size() != first.size()) return "Ages: all";
  std::vector<std::string> windows;
  for (std::size_t i = 0; i < last.size(); ++i) windows.push_back("born " + first[i] + " to " + last[i]);
  return "Ages: " + Join(windows);
}

std::string CountLine(std::string_view name, std::string_view value) {
  const std::string text(value);
  // Both an empty field and "0" mean no limit. Other text is copied without being parsed as a
  // number, so an unreadable count shows up as written.
  if (text.empty() || text == "0") return std::string(name) + ": all";
  return std::string(name) + ": " + text;
}

std::string EventsKind(const std::string& entry) {
  const std::string choice = EntryField(entry, events_field::kEventChoice);
  // Two choices stand for whole rankings and have their own wording; any other value is printed as
  // the thing being ranked.
  if (choice == "AA") return "All-around rankings";
  if (choice == "Meet") return "Whole-meet rankings";
  return "Rankings of " + choice;
}

std::string MeetsLine(const std::string& entry) {
  std::vector<std::string> meets;
  // The four meet slots are independent, and one with an empty name or "-1" is skipped as unused.
  // Weights are shown only when at least two slots are in use, for example "Meets combined: A
  // (weight 60), B (weight 40)".
  for (int m = 1; m <= 4; ++m) {
    const std::string name = EntryField(entry, events_field::MeetNameField(m));
    if (name.empty() || name == "-1") continue;
    meets.push_back(name + " (weight " + EntryField(entry, events_field::WeightField(m)) + ")");
  }
  if (meets.size() <= 1) return "Meet: " + (meets.empty() ? std::string("-") : EntryField(entry, events_field::kMeetName1));
  return "Meets combined: " + Join(meets);
}

}  // namespace

std::vector<std::string> SplitValueList(std::string_view list) {
  std::vector<std::string> values;
  std::size_t i = 0;
  // Each pass reads one item and leaves i on the comma after it or at the end. The form is chosen
  // per item from its first character, so a quote later in a plain item is ordinary text. For
  // 'O''Brien',12 the passes give O'Brien and then 12.
  while (i < list.size()) {
    std::string value;
    const char quote = list[i];
    if (quote == '\'' || quote == '"') {
      ++i;
      // Commas inside the quotes belong to the value. If the closing quote is missing, the rest of
      // the list becomes this value.
      while (i < list.size()) {
        if (list[i] == quote) {
          // A doubled single quote is one quote inside the value.
          if (quote == '\'' && i + 1 < list.size() && list[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += list[i++];
      }
      while (i < list.size() && list[i] != ',') ++i;
    } else {
      const std::size_t comma = list.find(',', i);
      const std::size_t end = comma == std::string_view::npos ? list.size() : comma;
      value = std::string(list.substr(i, end - i));
      i = end;
    }
    values.push_back(std::move(value));
    // Stepping over the comma can end the loop, so "12," yields one value, while "12,,15" yields
    // an empty value in the middle.
    if (i < list.size()) ++i;  // the comma
  }
  return values;
}

std::string DescribeEntry(std::string_view entry_view, int page,
                          const std::function<std::string(const std::string&)>& gym_name) {
  const std::string entry(entry_view);
  const std::string kind = EntryField(entry, 2);
  std::vector<std::string> lines;
  lines.push_back("Page " + std::to_string(page) + ": " + EntryField(entry, 1));
  if (kind == kEventsKind) {
    namespace f = events_field;
    lines.push_back(EventsKind(entry));
    lines.push_back(MeetsLine(entry));
    lines.push_back(ListLine("Sessions", EntryField(entry, f::kSessions)));
    lines.push_back(ListLine("Levels", EntryField(entry, f::kLevels)));
    lines.push_back(ListLine("Gyms", EntryField(entry, f::kGyms), gym_name));
    lines.push_back(AgesLine(EntryField(entry, f::kLatestDates), EntryField(entry, f::kEarliestDates)));
    lines.push_back(CountLine("Places shown", EntryField(entry, f::kPlaces)));
  } else if (kind == kTeamKind) {
    namespace f = team_field;
    // Designations other than "1" and "2", including an empty one, are described as grouping by
    // gym.
    const std::string designate = EntryField(entry, f::kDesignate);
    lines.push_back(std::string("Team rankings, teams by ") +
                    (designate == "1" ? "team ID" : designate == "2" ? "all-around score" : "gym"));
    lines.push_back(ListLine("Sessions", EntryField(entry, f::kSessions)));
    lines.push_back(ListLine("Levels", EntryField(entry, f::kLevels)));
    // The ID line is left out when no team column is chosen. Otherwise the column becomes part of
    // the label, so column "2" gives "Team2 IDs: ...".
    if (const std::string column = EntryField(entry, f::kTeamIdColumn); column != "-1" && !column.empty())
      lines.push_back(ListLine("Team" + column + " IDs", EntryField(entry, f::kTeamIds)));
    lines.push_back(AgesLine(EntryField(entry, f::kLatestDates), EntryField(entry, f::kEarliestDates)));
    lines.push_back(CountLine("Scores counted", EntryField(entry, f::kScoresToCount)));
    lines.push_back(CountLine("Places shown", EntryField(entry, f::kPlaces)));
    if (EntryFlag(entry, f::kShowGymnasts)) lines.push_back("Gymnasts shown");
  } else if (kind == kRotationsKind) {
    namespace f = rotations_field;
    lines.push_back(EntryFlag(entry, f::kBySquad) ? "Rotation status, by squad" : "Rotation status");
    lines.push_back(ListLine("Sessions", EntryField(entry, f::kSessions)));
    lines.push_back(ListLine("Levels", EntryField(entry, f::kLevels)));
    lines.push_back(AgesLine(EntryField(entry, f::kLatestDates), EntryField(entry, f::kEarliestDates)));
  } else {
    // An unknown kind is shown rather than rejected, so the title and kind still reach the
    // operator.
    lines.push_back("Page kind: " + kind);
  }
  std::string text;
  for (const std::string& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace galvora::queue
