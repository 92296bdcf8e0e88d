// Fuzz target: page entries built from any selections either are refused with
// std::invalid_argument or read back field by field: the right number of fields, the title and
// kind in fields 1 and 2, and the meet, lists and flags where the entry format puts them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "queue/entry_builder.h"
#include "byte_reader.h"
#include "finding.h"

namespace galvora::fuzz {
namespace builder_detail {

// State and values are drawn independently, so any state can come with zero to four values, each a
// decimal number or up to 8 arbitrary bytes.
inline queue::ListSelection List(ByteReader& in) {
  queue::ListSelection list;
  list.state = static_cast<queue::SelectionState>(in.Range(0, 3));
  const int count = in.Range(0, 4);
  for (int i = 0; i < count; ++i) list.values.push_back(in.Bool() ? std::to_string(in.Int()) : in.Text(8));
  return list;
}

// Reaches past real dates on purpose: months 0 and 13, days 0 and 32, and years beyond the ±32767
// that std::chrono::year can represent. Braced initialization fixes the read order as year, month,
// day.
inline std::chrono::year_month_day Date(ByteReader& in) {
  return {std::chrono::year(in.Range(-40000, 40000)), std::chrono::month(static_cast<unsigned>(in.Range(0, 13))),
          std::chrono::day(static_cast<unsigned>(in.Range(0, 32)))};
}

// The order of the reads gives an input its meaning: adding or moving one shifts the bytes of all
// later fields, so saved inputs would then build different selections. Once the bytes run out,
// each Range gives its low bound, such as -1 for the choice index.
inline queue::PageSelections Selections(ByteReader& in) {
  static const char* const kChoices[] = {"Vault", "AA", "Meet", "Team", "Rotations", ""};
  queue::PageSelections s;
  const int choice = in.Range(0, 6);
  // 0 to 5 pick a table entry, the empty name included; 6 takes free text. The index below is
  // drawn separately, so it may disagree with the name.
  s.event_choice = choice < 6 ? kChoices[choice] : in.Text(12);
  s.event_choice_index = in.Range(-1, 7);
  s.suffix = in.Text(12);
  s.show_group = in.Bool();
  s.event_group = {in.Int(), in.Range(-1, 8), in.Range(-1, 8), in.Text(12)};
  s.levels = List(in);
  s.gyms = List(in);
  s.sessions = List(in);
  s.team_ids = List(in);
  s.ages.state = static_cast<queue::SelectionState>(in.Range(0, 3));
  for (int i = in.Range(0, 3); i > 0; --i) {
    if (in.Bool()) {
      queue::AgeGroup group{in.Bool(), Date(in), Date(in), in.Range(-5, 120), in.Range(-5, 120)};
      // A group that yields no window adds nothing, so fewer windows than drawn may result.
      if (const auto window = queue::AgeWindow(group, Date(in))) s.ages.windows.push_back(*window);
    } else {
      // Skips AgeWindow, so the two dates may be out of order or not exist in the calendar.
      s.ages.windows.push_back({Date(in), Date(in)});
    }
  }
  for (auto& m : s.meets) {
    m.checked = in.Bool();
    m.meet = {in.Int(), in.Text(12), in.Range(-150, 150), in.Range(0, 3), in.Bool(), in.Range(0, 9), in.Bool()};
  }
  // Digits half the time, so that enough inputs get past the builder's refusal to reach the field
  // checks.
  s.places = in.Bool() ? std::to_string(in.Range(0, 999)) : in.Text(4);
  s.scores_to_count = in.Bool() ? std::to_string(in.Range(0, 9)) : in.Text(3);
  s.aa_scores_to_count = in.Bool() ? std::to_string(in.Range(0, 9)) : in.Text(3);
  s.fa_cannot_place = in.Bool();
  s.ncaa = in.Bool();
  s.only_two_attempts = in.Bool();
  s.include_exhibition = in.Bool();
  s.show_gymnasts = in.Bool();
  s.show_gym = in.Bool();
  s.by_squad = in.Bool();
  s.team_id_column = static_cast<queue::TeamIdColumn>(in.Range(0, 3));
  s.designate = static_cast<queue::TeamDesignation>(in.Range(0, 2));
  return s;
}

}  // namespace builder_detail

// Only the build may throw std::invalid_argument. Reading back runs outside the try, so an
// exception there, or a Finding from Require, leaves the target and is reported.
inline int EntryBuilderTarget(const std::uint8_t* data, std::size_t size) {
  ByteReader in(data, size);
  const queue::PageSelections s = builder_detail::Selections(in);
  std::string item;
  try {
    item = queue::BuildQueueItem(s);
  } catch (const std::invalid_argument&) {
    return 0;  // refused selections (brackets, counts that are not digits)
  }
  const std::vector<std::string> fields = queue::EntryFields(item);
  Require(!fields.empty() && fields[0] == queue::PageTitle(s), "field 1 is not the title");
  // With fewer than two fields the whole entry stands in for the kind, and the count check then
  // fails before any field is indexed. Field numbers start at 1, hence the - 1 below.
  const std::string& kind = fields.size() > 1 ? fields[1] : item;
  if (s.event_choice == queue::kRotationsKind) {
    Require(kind == "Rotations" && fields.size() == queue::rotations_field::kCount, "a broken [Rotations] entry");
    Require(fields[queue::rotations_field::kMeet1 - 1] == std::to_string(s.meets[0].meet.meet_id), "meet 1 moved");
  } else if (s.event_choice == queue::kTeamKind) {
    Require(kind == "Team" && fields.size() == queue::team_field::kCount, "a broken [Team] entry");
    Require(fields[queue::team_field::kMeet1 - 1] == std::to_string(s.meets[0].meet.meet_id), "meet 1 moved");
  } else {
    // Any other choice, free text and the empty name included, must give an [Events] entry.
    Require(kind == "Events" && fields.size() == queue::events_field::kCount, "a broken [Events] entry");
    Require(fields[queue::events_field::kMeet1 - 1] == std::to_string(s.meets[0].meet.meet_id), "meet 1 moved");
    Require(fields[queue::events_field::kEventChoice - 1] == s.event_choice, "the apparatus choice moved");
    // In any other state the field must be empty, even when values were drawn for the list.
    const bool listed = s.levels.state == queue::SelectionState::kSingle ||
                        s.levels.state == queue::SelectionState::kMultiple;
    Require(fields[queue::events_field::kLevels - 1] ==
                (listed ? queue::FormatValueList(s.levels.values, queue::ValueListForm::kSingleQuoted) : ""),
            "the level list moved");
    for (const int flag : {queue::events_field::kFaRule, queue::events_field::kNcaa, queue::events_field::kExhibition})
      Require(fields[static_cast<std::size_t>(flag - 1)] == "0" || fields[static_cast<std::size_t>(flag - 1)] == "1",
              "a flag is neither 0 nor 1");
  }
  return 0;
}

}  // namespace galvora::fuzz
