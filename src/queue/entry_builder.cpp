/*
 * Turns the operator's selections into the one-line bracketed text of a queued page.
 * BuildQueueItem picks a body by the event choice and puts the title in front; each body builder
 * feeds an EntryWriter that appends fields strictly in call order. Readers find fields by number,
 * so the order of those calls must match the numbering in entry.h, and a value that does not apply
 * still gets a placeholder. Bad text throws before a result is returned, so no partial entry gets
 * out.
 */
#include "queue/entry_builder.h"

#include <cstdlib>
#include <stdexcept>

#include "base/text.h"

namespace galvora::queue {
namespace {

// A page entry is one line of bracketed fields: a value may hold neither a bracket nor a line
// break (which would split the entry in a queue file).
void RefuseBrackets(std::string_view what, std::string_view value) {
  if (value.find_first_of("[]") != std::string_view::npos) {
    throw std::invalid_argument("The " + std::string(what) + " '" + std::string(value) +
                                "' contains a bracket; page entries cannot hold '[' or ']'");
  }
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("The " + std::string(what) + " '" + std::string(value) +
                                "' contains a line break; page entries must fit on one line");
  }
}

// Appends bracketed fields in order.
class EntryWriter {
 public:
  // The kind goes in first, which makes it field 2 once the title is prepended.
  explicit EntryWriter(std::string_view kind) { Field(kind); }

  void Text(std::string_view what, std::string_view value) {
    RefuseBrackets(what, value);
    Field(value);
  }
  void Int(int value) { Field(std::to_string(value)); }
  void Flag(bool value) { Field(value ? "1" : "0"); }
  void Empty() { Field({}); }

  // A count written as digits; empty reads as "0".
  void Digits(std::string_view what, std::string_view value) {
    // The digits are kept as typed, leading zeros included, and their size is not limited here.
    if (value.empty()) value = "0";
    if (value.find_first_not_of("0123456789") != std::string_view::npos) {
      throw std::invalid_argument("The " + std::string(what) + " '" + std::string(value) +
                                  "' must be written with digits only");
    }
    Field(value);
  }

  // The checked values, or nothing when the selection is None or All (no restriction).
  void List(std::string_view what, const ListSelection& list, ValueListForm form) {
    // None and All leave the same empty field, so a reader cannot tell them apart; the brackets
    // still hold the position.
    if (list.state == SelectionState::kNone || list.state == SelectionState::kAll) {
      Empty();
    } else {
      Values(what, list, form);
    }
  }

  // The checked values whatever the selection state.
  void Values(std::string_view what, const ListSelection& list, ValueListForm form) {
    for (const auto& value : list.values) RefuseBrackets(what, value);
    Field(FormatValueList(list.values, form));
  }

  // The latest and the earliest birth dates of the age groups, or two empty fields.
  void Ages(const AgeSelection& ages) {
    // The two lists run in parallel: the k-th latest date belongs with the k-th earliest. Both
    // grow together, so testing one for emptiness places the commas in both.
    std::string latest, earliest;
    if (ages.state != SelectionState::kNone && ages.state != SelectionState::kAll) {
      for (const auto& window : ages.windows) {
        if (!latest.empty()) {
          latest += ',';
          earliest += ',';
        }
        latest += FormatIsoDate(window.latest);
        earliest += FormatIsoDate(window.earliest);
      }
    }
    Field(latest);
    Field(earliest);
  }

  // Moves the text out, so this must be the last call on a writer.
  std::string Take() { return std::move(out_); }

 private:
  // Adds the value unchecked; callers pass only text already checked or text that cannot contain a
  // bracket, such as a number.
  void Field(std::string_view value) {
    out_ += '[';
    out_ += value;
    out_ += ']';
  }

  std::string out_;
};

// The three named choices win over the list position. Any other choice is numbered from 1, so
// index 0 gives 1.
int EventSelector(const PageSelections& s) {
  if (s.event_choice == "Team") return -3;
  if (s.event_choice == "Meet") return -2;
  if (s.event_choice == "AA") return -1;
  return s.event_choice_index + 1;
}

int TeamIdColumnNumber(TeamIdColumn column) {
  switch (column) {
    case TeamIdColumn::kTeam1: return 1;
    case TeamIdColumn::kTeam2: return 2;
    case TeamIdColumn::kTeam3: return 3;
    case TeamIdColumn::kNone: break;
  }
  return -1;
}

}  // namespace

std::string PageTitle(std::string_view event_choice, std::string_view suffix, bool show_group,
                      std::string_view group) {
  std::string title;
  if (show_group) {
    title.append(group).append(" - ");
  }
  // An empty suffix leaves a trailing blank that the final trim removes: group "A", choice "AA"
  // and no suffix give "A - AA".
  title.append(event_choice).append(" ").append(TrimBlankAndControl(suffix));
  return std::string(TrimBlankAndControl(title));
}

std::string PageTitle(const PageSelections& s) {
  return PageTitle(s.event_choice, s.suffix, s.show_group, s.event_group.group);
}

std::string BuildQueueItem(const PageSelections& s) { return BuildQueueItem(s, PageTitle(s)); }

std::string BuildQueueItem(const PageSelections& s, std::string_view title) {
  // The title does not pass through an EntryWriter, so it needs its own check.
  RefuseBrackets("page title", title);
  std::string body;
  // Anything other than the exact words "Rotations" and "Team", including "AA" and "Meet", becomes
  // an [Events] entry.
  if (s.event_choice == kRotationsKind) {
    body = BuildRotationsEntry(s);
  } else if (s.event_choice == kTeamKind) {
    body = BuildTeamEntry(s);
  } else {
    body = BuildEventsEntry(s);
  }
  return "[" + std::string(title) + "]" + body;
}

// Writes fields 2 to 33 in the order of events_field. Meet 1 is used without looking at its check
// mark, and it alone supplies the scoring method, style, judge count and difficulty bonus.
std::string BuildEventsEntry(const PageSelections& s) {
  const MeetRow& meet1 = s.meets[0].meet;
  EntryWriter w(kEventsKind);
  w.Text("apparatus choice", s.event_choice);
  w.Int(EventSelector(s));
  w.Int(s.event_group.event_id);
  w.List("level", s.levels, ValueListForm::kSingleQuoted);
  w.List("gym", s.gyms, ValueListForm::kPlain);
  w.List("session", s.sessions, ValueListForm::kSingleQuoted);
  w.Ages(s.ages);
  w.Digits("places to show", s.places);
  w.Flag(s.fa_cannot_place);
  w.Flag(s.ncaa);
  w.Int(meet1.meet_id);
  // An unchecked meet still takes up its field, so the weights and names that follow keep their
  // numbers.
  for (int m = 1; m < 4; ++m) {
    if (s.meets[m].checked) {
      w.Int(s.meets[m].meet.meet_id);
    } else {
      w.Int(-1);
    }
  }
  w.Text("weight", FormatWeight(meet1.weight_percent));
  for (int m = 1; m < 4; ++m) {
    w.Text("weight", s.meets[m].checked ? FormatWeight(s.meets[m].meet.weight_percent) : "0.00");
  }
  // The list index counts from 0 and two_score from 1: with two_score 3, the flag can be set only
  // for index 2.
  w.Flag(s.only_two_attempts && s.event_choice_index + 1 == s.event_group.two_score);
  w.Int(s.event_group.two_score);
  w.Flag(meet1.score_method == 1);
  w.Flag(meet1.international_style);
  w.Flag(meet1.score_method == 2);
  w.Int(meet1.num_judges);
  w.Text("meet name", meet1.name);
  for (int m = 1; m < 4; ++m) {
    w.Text("meet name", s.meets[m].checked ? std::string_view(s.meets[m].meet.name) : "-1");
  }
  w.Flag(s.include_exhibition);
  w.Flag(meet1.use_dbonus);
  return w.Take();
}

// Writes fields 2 to 22 in the order of team_field, with meet 1 as the only meet.
std::string BuildTeamEntry(const PageSelections& s) {
  const MeetRow& meet1 = s.meets[0].meet;
  EntryWriter w(kTeamKind);
  w.Int(s.event_group.event_id);
  w.List("level", s.levels, ValueListForm::kSingleQuoted);
  w.List("session", s.sessions, ValueListForm::kSingleQuoted);
  w.Ages(s.ages);
  w.Digits("number of scores to count", s.scores_to_count);
  w.Int(TeamIdColumnNumber(s.team_id_column));
  w.Empty();
  w.Flag(s.show_gymnasts);
  w.Digits("places to show", s.places);
  w.Flag(s.ncaa);
  // Without a team ID column the checked IDs are ignored, but field 14 is still written so that
  // later fields do not shift.
  if (s.team_id_column == TeamIdColumn::kNone) {
    w.Empty();
  } else {
    w.List("team ID", s.team_ids, ValueListForm::kSingleQuoted);
  }
  // The enumerator's number is what gets stored, so renumbering TeamDesignation would change the
  // meaning of entries already queued.
  w.Int(static_cast<int>(s.designate));
  w.Digits("number of all-around scores to count", s.aa_scores_to_count);
  w.Flag(false);
  w.Int(meet1.meet_id);
  w.Int(s.event_group.two_score);
  w.Int(s.event_group.num_events);
  w.Flag(meet1.score_method == 1);
  w.Flag(meet1.international_style);
  return w.Take();
}

// Writes fields 2 to 15 in the order of rotations_field, with meet 1 as the only meet.
std::string BuildRotationsEntry(const PageSelections& s) {
  const MeetRow& meet1 = s.meets[0].meet;
  EntryWriter w(kRotationsKind);
  w.Int(s.event_group.event_id);
  w.List("level", s.levels, ValueListForm::kSingleQuoted);
  w.List("session", s.sessions, ValueListForm::kSingleQuoted);
  w.Ages(s.ages);
  w.Int(meet1.meet_id);
  w.Flag(s.ncaa);
  w.Flag(s.show_gym);
  w.Flag(meet1.score_method == 1);
  w.Flag(meet1.international_style);
  w.Flag(s.by_squad);
  // The sessions appear a second time, double-quoted and regardless of the selection state. With
  // All selected, field 5 is empty while this field still names every session in the list.
  w.Values("session", s.sessions, ValueListForm::kDoubleQuoted);
  w.Flag(meet1.use_dbonus);
  return w.Take();
}

// The sign is written separately because the whole part of a small negative is 0 and would lose
// it: -5 gives "-0.05". Widening before llabs keeps the lowest int from overflowing, and the
// padding zero makes 205 "2.05" rather than "2.5".
std::string FormatWeight(int percent) {
  const long long magnitude = std::llabs(static_cast<long long>(percent));
  std::string text = percent < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  text += '.';
  const long long cents = magnitude % 100;
  if (cents < 10) text += '0';
  text += std::to_string(cents);
  return text;
}

// Compares each checked meet with all those before it. Only the later meet's check mark is tested;
// the earlier one's ID counts either way. With IDs 7, 8, 7 and the third meet checked, the match
// with meet 1 returns true.
bool HasRepeatedMeet(const std::array<MeetChoice, 4>& meets) {
  for (int m = 1; m < 4; ++m) {
    if (!meets[m].checked) continue;
    for (int earlier = 0; earlier < m; ++earlier) {
      if (meets[m].meet.meet_id == meets[earlier].meet.meet_id) return true;
    }
  }
  return false;
}

}  // namespace galvora::queue
