// "galvora-live page": writes page entries for a queue file without the operator window. The
// options carry the window's choices by the names it shows; they are checked against what the
// database holds, turned into the window's selections and written by the window's builder.
#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/arg_reader.h"
#include "app/commands.h"
#include "app/page_choices.h"
#include "base/text.h"
#include "queue/entry_builder.h"

namespace galvora::app {
namespace {

using queue::ListSelection;
using queue::SelectionState;

constexpr std::size_t kSuffixLength = 18;  // the window's "Tab Suffix:" box

// The command line as typed, before the database is consulted. The optional fields tell "not
// given" from a value, so that a default can be taken later from the chosen meet or event group.
struct PageOptions {
  std::string db;
  std::vector<std::string> meets;  // meet 1, then meets 2 to 4 of a combined page
  // Paired with meets by position; a meet beyond the end of this list gets 100.
  std::vector<int> percents;
  std::optional<std::string> group;
  std::optional<std::string> event;
  bool each_event = false;
  std::vector<std::string> sessions, levels, age_groups, gyms, team_ids;
  std::string suffix;
  bool show_group = false;
  std::optional<std::string> title;
  int places = 0;
  int scores_to_count = 0;
  int aa_scores_to_count = 0;
  bool fa_cannot_place = false;
  // Three states: --ncaa, --no-ncaa, or empty to follow meet 1's own setting.
  std::optional<bool> ncaa;
  bool two_attempts = false;
  bool exhibition = true;
  bool show_gymnasts = false;
  bool show_gym = false;
  bool by_squad = false;
  queue::TeamDesignation designate = queue::TeamDesignation::kByGym;
  queue::TeamIdColumn team_id = queue::TeamIdColumn::kNone;
  // Records that an option was typed even if its value equals the default, as in "--places 0",
  // which the fields above cannot show.
  std::map<std::string, std::string> given;  // option -> the page kinds it is for
};

// The page kinds an option is for ("E" individual rankings, "T" team, "R" rotation status).
const std::map<std::string, std::string> kOptionKinds = {
    {"--gym", "E"},           {"--fa-cannot-place", "E"}, {"--two-attempts", "E"}, {"--no-exhibition", "E"},
    {"--percent", "E"},       {"--places", "ET"},         {"--scores-to-count", "T"}, {"--designate", "T"},
    {"--team-id", "T"},       {"--specific-id", "T"},     {"--aa-scores-to-count", "T"},
    {"--show-gymnasts", "T"}, {"--show-gym", "R"},        {"--by-squad", "R"}};

// Counts the bytes that do not continue a character, those not of the form 10xxxxxx. "é" is C3 A9:
// C3 counts and A9 does not, so the length is 1.
std::size_t Utf8Length(std::string_view text) {
  std::size_t n = 0;
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

// "a, b, c" for a message, cut after a screenful.
std::string Listing(const std::vector<std::string>& values) {
  if (values.empty()) return "none";
  std::string text;
  // Stops after 40 values; a list of 41 ends in ", ... (41 in all)".
  for (std::size_t i = 0; i < values.size() && i < 40; ++i) text += (i ? ", " : "") + values[i];
  if (values.size() > 40) text += ", ... (" + std::to_string(values.size()) + " in all)";
  return text;
}

// The item whose text is `wanted`, as written or else without regard to ASCII case.
const std::string* FindText(const std::vector<std::string>& texts, std::string_view wanted) {
  // The exact pass covers the whole list first, so with "vault" before "Vault", asking for "Vault"
  // finds the second. The result points into `texts`, and callers subtract its start to get an
  // index, so the vector must outlive it.
  for (const auto& text : texts)
    if (text == wanted) return &text;
  for (const auto& text : texts)
    if (AsciiEqualFold(text, wanted)) return &text;
  return nullptr;
}

// "7,8" gives "7" and "8", and "7," gives "7" and an empty part. Blanks are kept, so "7, 8" gives
// "7" and " 8". Text without a comma comes back as one part.
std::vector<std::string> SplitCommas(std::string_view text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t comma = text.find(','); comma != std::string_view::npos; comma = text.find(',', start)) {
    parts.emplace_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  parts.emplace_back(text.substr(start));
  return parts;
}

// For lists whose shown text is also the value an entry holds.
std::vector<PickerItem> Items(const std::vector<std::string>& values) {
  std::vector<PickerItem> items;
  for (const auto& value : values) items.push_back({value, value});
  return items;
}

// A checked list as the window's checked combo holds it: every item checked unless some are
// named; each name (an item's text as shown, or several joined by commas) must be an item.
ListSelection Pick(std::string_view what, std::string_view where, const std::vector<PickerItem>& items,
                   const std::vector<std::string>& wanted) {
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(item.text);
  // With nothing named every item starts checked; otherwise all start unchecked and only the named
  // ones are set.
  std::vector<bool> checked(items.size(), wanted.empty());
  const auto check = [&](std::string_view name) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == name) {
        checked[i] = true;
        return true;
      }
    return false;
  };
  for (const auto& name : wanted) {
    // The whole name is tried before it is split, so an item whose own text contains a comma can
    // still be picked.
    if (check(name)) continue;
    for (const std::string& part : SplitCommas(name))
      if (!check(part))
        throw UsageError("there is no " + std::string(what) + " '" + part + "' " + std::string(where) + " (" +
                         std::string(what) + "s: " + Listing(texts) + ")");
  }
  ListSelection selection;
  std::size_t count = 0;
  // Walks the items and not the names, so the values keep the list's order and a name given twice
  // counts once: levels 8, 7, 8 give 7 and 8.
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!checked[i]) continue;
    ++count;
    selection.values.push_back(items[i].value);
  }
  // The order of the tests matters. A list with a single item, checked by default, is kSingle and
  // not kAll, and an empty list is kNone even though nothing was named. Two of five items are
  // kMultiple.
  selection.state = count == 0                ? SelectionState::kNone
                    : count == 1              ? SelectionState::kSingle
                    : count == items.size()   ? SelectionState::kAll
                                              : SelectionState::kMultiple;
  return selection;
}

// The checked values when only some are checked (they narrow the lists that follow), else none.
std::vector<std::string> Restricting(const ListSelection& list) {
  // For kAll the result is empty, and the queries then add no condition.
  const bool some = list.state == SelectionState::kSingle || list.state == SelectionState::kMultiple;
  return some ? list.values : std::vector<std::string>{};
}

// Collects the options, then checks those that depend on each other. It needs no database, so
// these mistakes are reported before one is opened.
PageOptions ReadOptions(const Args& args) {
  PageOptions o;
  ArgReader reader(args);
  std::string option;
  const auto text = [&reader](const std::string& name) { return reader.Value(name); };
  while (reader.Next(option)) {
    // Noted here in one place for the options tied to a page kind; CheckOptionsFit compares them
    // with the page later.
    if (const auto kinds = kOptionKinds.find(option); kinds != kOptionKinds.end()) o.given[option] = kinds->second;
    // List options add a value each time they appear; for the others the last one given wins.
    if (option == "--db") o.db = text(option);
    else if (option == "--meet") o.meets.push_back(text(option));
    else if (option == "--percent") o.percents.push_back(reader.IntValue(option, 1, 100));
    else if (option == "--group") o.group = text(option);
    else if (option == "--event") o.event = text(option);
    else if (option == "--each-event") o.each_event = true;
    else if (option == "--session") o.sessions.push_back(text(option));
    else if (option == "--level") o.levels.push_back(text(option));
    else if (option == "--age-group") o.age_groups.push_back(text(option));
    else if (option == "--gym") o.gyms.push_back(text(option));
    else if (option == "--specific-id") o.team_ids.push_back(text(option));
    else if (option == "--suffix") o.suffix = text(option);
    else if (option == "--show-group") o.show_group = true;
    else if (option == "--title") o.title = text(option);
    else if (option == "--places") o.places = reader.IntValue(option, 0, 999);
    else if (option == "--scores-to-count") o.scores_to_count = reader.IntValue(option, 0, 999);
    else if (option == "--aa-scores-to-count") o.aa_scores_to_count = reader.IntValue(option, 0, 99);
    else if (option == "--fa-cannot-place") o.fa_cannot_place = true;
    else if (option == "--ncaa") o.ncaa = true;
    else if (option == "--no-ncaa") o.ncaa = false;
    else if (option == "--two-attempts") o.two_attempts = true;
    else if (option == "--no-exhibition") o.exhibition = false;
    else if (option == "--show-gymnasts") o.show_gymnasts = true;
    else if (option == "--show-gym") o.show_gym = true;
    else if (option == "--by-squad") o.by_squad = true;
    else if (option == "--designate") {
      std::string how = AsciiLower(text(option));
      // "By Gym" becomes "by gym" and then "gym", so the short form "gym" is accepted too.
      if (how.starts_with("by ")) how.erase(0, 3);
      if (how == "gym") o.designate = queue::TeamDesignation::kByGym;
      else if (how == "id") o.designate = queue::TeamDesignation::kById;
      else if (how == "aa") o.designate = queue::TeamDesignation::kByAa;
      else throw UsageError("--designate is \"by Gym\", \"by ID\" or \"by AA\"");
    } else if (option == "--team-id") {
      const std::string column = AsciiLower(text(option));
      if (column == "team1") o.team_id = queue::TeamIdColumn::kTeam1;
      else if (column == "team2") o.team_id = queue::TeamIdColumn::kTeam2;
      else if (column == "team3") o.team_id = queue::TeamIdColumn::kTeam3;
      else if (column == "none") o.team_id = queue::TeamIdColumn::kNone;
      else throw UsageError("--team-id is Team1, Team2, Team3 or None");
    } else {
      throw UsageError("unknown option " + option);
    }
  }
  // The checks wait until the loop is done because options may come in any order.
  if (o.db.empty()) throw UsageError("--db URI is required");
  // Also keeps PageCommand's four-element array within bounds.
  if (o.meets.size() > 4) throw UsageError("a page combines at most four meets (--meet)");
  // Without --meet the page still has one meet, hence the minimum of 1: a lone --percent is
  // accepted. Two meets with three percents are refused, but with one percent they are not.
  if (o.percents.size() > std::max<std::size_t>(o.meets.size(), 1))
    throw UsageError("give one --percent for each --meet, in the same order");
  if (o.each_event && o.title) throw UsageError("--title names one page; with --each-event use --suffix");
  // Trimmed before counting, so blanks around the suffix do not use up the 18 characters.
  if (Utf8Length(TrimBlankAndControl(o.suffix)) > kSuffixLength)
    throw UsageError("--suffix holds at most " + std::to_string(kSuffixLength) + " characters");
  if (o.designate == queue::TeamDesignation::kByAa && o.team_id != queue::TeamIdColumn::kNone)
    throw UsageError("--team-id cannot be used with --designate \"by AA\"");
  // Asks whether the option was given, because its value 0 is also the default.
  if (o.given.contains("--aa-scores-to-count") && o.designate != queue::TeamDesignation::kByAa)
    throw UsageError("--aa-scores-to-count needs --designate \"by AA\"");
  if (!o.team_ids.empty() && o.team_id == queue::TeamIdColumn::kNone)
    throw UsageError("--specific-id needs --team-id Team1, Team2 or Team3");
  return o;
}

// What the window's pickers hold once meet 1 and the event group are chosen.
struct Context {
  std::vector<MeetChoiceRow> meets;  // meet 1 to 4 of the page
  EventGroupChoice group;
};

// Looks for a MeetID or an exact name first, and for a name in another letter case only if that
// fails. The result refers into `meets`, so the list must outlive it.
const MeetChoiceRow& FindMeet(const std::vector<MeetChoiceRow>& meets, const std::string& wanted) {
  for (const auto& meet : meets)
    if (std::to_string(meet.row.meet_id) == wanted || meet.row.name == wanted) return meet;
  for (const auto& meet : meets)
    if (AsciiEqualFold(meet.row.name, wanted)) return meet;
  // Built only for the message, with the number before the name, since either can be typed.
  std::vector<std::string> names;
  for (const auto& meet : meets) names.push_back(std::to_string(meet.row.meet_id) + " " + meet.row.name);
  throw UsageError("there is no meet '" + wanted + "' (meets: " + Listing(names) + ")");
}

// Settles the meets and the event group, which the later lookups need. On return there is at least
// one meet, so callers may use front().
Context ReadContext(PageChoices& choices, const PageOptions& o) {
  Context context;
  const std::vector<MeetChoiceRow> meets = choices.Meets();
  if (meets.empty()) throw UsageError("the database holds no meet");
  if (o.meets.empty()) {
    // The window's first choice: the meet the scoring program used last, else the first.
    const std::optional<int> last = choices.LastMeet();
    // The first meet stands unless LastMeet names one in the list; a LastMeet that matches no meet
    // changes nothing.
    context.meets.push_back(meets.front());
    for (const auto& meet : meets)
      if (last && meet.row.meet_id == *last) context.meets.back() = meet;
  }
  // Keeps the order typed, so the first --meet becomes meet 1, whose event group and NCAA setting
  // are the defaults.
  for (const auto& wanted : o.meets) context.meets.push_back(FindMeet(meets, wanted));

  const std::vector<EventGroupChoice> groups = choices.EventGroups();
  std::vector<std::string> names;
  for (const auto& group : groups) names.push_back(group.row.group);
  if (o.group) {
    const std::string* name = FindText(names, *o.group);
    if (!name) throw UsageError("there is no event group '" + *o.group + "' (event groups: " + Listing(names) + ")");
    // `names` was filled in step with `groups`, so the offset of the found name is also the
    // group's index.
    context.group = groups[static_cast<std::size_t>(name - names.data())];
  } else {
    // Meet 1's default event group, else the first.
    if (groups.empty()) throw UsageError("the database holds no event group");
    // Stays in place if the meet's default event group is not in the list.
    context.group = groups.front();
    for (const auto& group : groups)
      if (group.row.event_id == context.meets.front().def_event_id) context.group = group;
  }
  return context;
}

// The birth-date windows of the checked age groups; a group without one is left out, as the
// window does after telling the operator.
queue::AgeSelection Ages(PageChoices& choices, const PageOptions& o, const Context& c, const ListSelection& sessions,
                         const ListSelection& levels) {
  const MeetChoiceRow& meet1 = c.meets.front();
  // Age groups are read for one level only, in a meet with age divisions. Otherwise the answer is
  // kAll without windows, and a named age group is an error. A meet with only one level counts as
  // a single level even without --level.
  if (levels.state != SelectionState::kSingle || !meet1.use_age_div) {
    if (!o.age_groups.empty())
      throw UsageError("--age-group needs a single --level in a meet that uses age divisions");
    return {SelectionState::kAll, {}};
  }
  const std::string& level = levels.values.front();
  // Left empty unless exactly one session is checked; AgeGroups then reads the meet's own groups.
  std::optional<std::string> session;
  if (sessions.state == SelectionState::kSingle) session = sessions.values.front();
  const std::vector<AgeGroupChoice> groups = choices.AgeGroups(meet1.row.meet_id, c.group.row.event_id, level, session);
  std::vector<PickerItem> items;
  // The item's value is the group's index as text, which leads from the picked names back to the
  // whole group below.
  for (std::size_t i = 0; i < groups.size(); ++i) items.push_back({groups[i].name, std::to_string(i)});
  const ListSelection picked = Pick("age group", "for level " + level, items, o.age_groups);
  queue::AgeSelection ages{picked.state, {}};
  // Windows are needed only when some of the groups are checked, so both other cases return early.
  if (picked.state == SelectionState::kNone || picked.state == SelectionState::kAll) return ages;
  for (const auto& index : picked.values) {
    const AgeGroupChoice& group = groups[std::stoul(index)];
    std::optional<std::chrono::year_month_day> age_date;
    // Looked up only for groups that go by age; a group with its own dates does without the
    // level's age date.
    if (!group.group.use_dates) age_date = choices.AgeDate(meet1.row.meet_id, c.group.row.event_id, level);
    if (auto window = queue::AgeWindow(group.group, age_date)) {
      ages.windows.push_back(*window);
    } else {
      // Goes to standard error because standard output carries the entries. The page is still
      // written, with the remaining windows.
      std::fprintf(stderr, "galvora-live page: %s; the page leaves out the age group %s\n",
                   group.group.use_dates ? "The age group has no start or end date"
                                         : "Unable to find an Age Determination record for this event group and level",
                   group.name.c_str());
    }
  }
  return ages;
}

// The window's selections for the apparatus choice at `index`.
queue::PageSelections Selections(PageChoices& choices, const PageOptions& o, const Context& c, int index) {
  // Fills the selections for one page. All four lists are checked against meet 1, while meets 2 to
  // 4 add only their own row and weight.
  const std::vector<std::string> names = c.group.Choices();
  const MeetChoiceRow& meet1 = c.meets.front();
  const std::string where = "in meet " + std::to_string(meet1.row.meet_id) + ", event group " + c.group.row.group;
  queue::PageSelections s;
  s.event_choice = names[static_cast<std::size_t>(index)];
  s.event_choice_index = index;
  s.suffix = o.suffix;
  s.show_group = o.show_group;
  s.event_group = c.group.row;

  const int meet_id = meet1.row.meet_id;
  const int event_id = c.group.row.event_id;
  s.sessions = Pick("session", "in meet " + std::to_string(meet_id), Items(choices.Sessions(meet_id)), o.sessions);
  // Follows the sessions because it depends on them: with --session 2, only levels with gymnasts
  // in session 2 are offered, and any other --level is refused.
  s.levels = Pick("level", where, Items(choices.Levels(meet_id, event_id, Restricting(s.sessions))), o.levels);
  // Needs both the session and the level selection, so it comes after them.
  s.ages = Ages(choices, o, c, s.sessions, s.levels);
  s.gyms = Pick("gym", "in meet " + std::to_string(meet_id), choices.Gyms(meet_id), o.gyms);
  if (o.team_id == queue::TeamIdColumn::kNone) {
    s.team_ids = {SelectionState::kNone, {}};
  } else {
    // The column's number is the enum's value plus one, so kTeam1 has to be 0 and the three must
    // stay in order. kNone names no column and is handled above.
    const std::string column = "Team" + std::to_string(static_cast<int>(o.team_id) + 1);
    s.team_ids = Pick("team ID", where,
                      Items(choices.TeamIds(column, meet_id, event_id, Restricting(s.sessions), Restricting(s.levels))),
                      o.team_ids);
  }

  // Goes through all four slots, so those without a meet are explicitly unchecked.
  for (std::size_t m = 0; m < 4; ++m) {
    queue::MeetChoice& choice = s.meets[m];
    choice.checked = m < c.meets.size();
    if (!choice.checked) continue;
    choice.meet = c.meets[m].row;
    // Two meets with a single --percent 60 get the weights 60 and 100.
    choice.meet.weight_percent = m < o.percents.size() ? o.percents[m] : 100;
  }
  s.places = std::to_string(o.places);
  s.scores_to_count = std::to_string(o.scores_to_count);
  s.aa_scores_to_count = std::to_string(o.aa_scores_to_count);
  s.fa_cannot_place = o.fa_cannot_place;
  // An explicit --ncaa or --no-ncaa wins; otherwise meet 1 decides.
  s.ncaa = o.ncaa.value_or(meet1.ncaa);
  s.only_two_attempts = o.two_attempts;
  s.include_exhibition = o.exhibition;
  s.show_gymnasts = o.show_gymnasts;
  s.show_gym = o.show_gym;
  s.by_squad = o.by_squad;
  s.team_id_column = o.team_id;
  s.designate = o.designate;
  return s;
}

// The letters are those of kOptionKinds. The apparatus, "AA" and "Meet" all fall through to
// individual rankings.
char KindOf(std::string_view choice) {
  if (choice == "Team") return 'T';
  if (choice == "Rotations") return 'R';
  return 'E';
}

// Options that do nothing for the one page asked for are refused rather than ignored.
void CheckOptionsFit(const PageOptions& o, const queue::PageSelections& s) {
  const char kind = KindOf(s.event_choice);
  // The kinds are searched for the page's letter: --places has "ET", so it suits individual and
  // team pages and is refused for Rotations.
  for (const auto& [option, kinds] : o.given)
    if (kinds.find(kind) == std::string::npos)
      throw UsageError(option + " does not apply to " + s.event_choice + " pages");
  if (kind != 'E' && o.meets.size() > 1)
    throw UsageError("only individual rankings combine meets; a " + s.event_choice + " page has one --meet");
  // two_score counts from 1 and the index from 0: a two_score of 1 means the choice at index 0.
  // With 0 no choice matches, and the option is refused.
  if (o.two_attempts && s.event_choice_index + 1 != s.event_group.two_score)
    throw UsageError("--two-attempts applies only to the two-attempt apparatus of event group " + s.event_group.group);
}

}  // namespace

// Runs in stages, from options to meets and event group to pages, and prints only when all of them
// have succeeded.
int PageCommand(const Args& args) {
  const PageOptions o = ReadOptions(args);
  // Opened without the read_only = false that the demo commands pass, as the page lookups only
  // select.
  auto db = data::OpenDatabase(o.db);
  PageChoices choices(*db);
  const Context context = ReadContext(choices, o);

  std::array<queue::MeetChoice, 4> meets;
  for (std::size_t m = 0; m < context.meets.size(); ++m) meets[m] = {true, context.meets[m].row};
  // Compared after the names are resolved, since one meet can be given once by its MeetID and once
  // by its name.
  if (queue::HasRepeatedMeet(meets)) throw UsageError("Please choose different meets");

  const std::vector<std::string> names = context.group.Choices();
  std::vector<int> indexes;
  if (o.each_event) {
    // Each choice becomes a page, so six apparatus give ten pages with the four summary ones.
    for (std::size_t i = 0; i < names.size(); ++i) indexes.push_back(static_cast<int>(i));
  } else if (o.event) {
    const std::string* name = FindText(names, *o.event);
    if (!name)
      throw UsageError("there is no event '" + *o.event + "' in event group " + context.group.row.group +
                       " (events: " + Listing(names) + ")");
    // The offset in Choices is the index Selections expects.
    indexes.push_back(static_cast<int>(name - names.data()));
  } else {
    // The first choice is the first apparatus, or "AA" in a group that has none.
    indexes.push_back(0);
  }

  // Every page is built before any is written: a refused value writes nothing.
  std::string out;
  for (const int index : indexes) {
    const queue::PageSelections s = Selections(choices, o, context, index);
    // Skipped for --each-event, where pages of different kinds share the options: --show-gym suits
    // only the Rotations page and would otherwise stop the whole run at the first apparatus.
    if (!o.each_event) CheckOptionsFit(o, s);
    try {
      out += (o.title ? queue::BuildQueueItem(s, *o.title) : queue::BuildQueueItem(s)) + "\n";
    } catch (const std::invalid_argument& e) {
      // Rethrown as a UsageError so that main ends with status 2; as an invalid_argument it would
      // end with 1.
      throw UsageError(e.what());
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Output is buffered, so a full disk may show only at the flush; that gives status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace galvora::app
