/*
 * Turns an [Events] entry into a parameter struct: the split fields go into a one-based array
 * first, and the typed members are then converted from that array. The event group and the meet
 * ids stay text and are converted by their accessors, so a bad one throws when a page asks for it,
 * not here.
 */
#include "results/events_params.h"

#include <stdexcept>

#include "queue/entry.h"

namespace galvora::results {

namespace ef = queue::events_field;

int EventsPageParams::EventGroupId() const { return queue::ParseEntryInt(event_group); }

int EventsPageParams::MeetId(int m) const {
  // Checked before the subtraction, which would turn meet 0 into a huge index.
  if (m < 1 || m > 4) throw std::out_of_range("meet number out of range");
  return queue::ParseEntryInt(meet_ids[static_cast<std::size_t>(m - 1)]);
}

EventsPageParams ReadEventsPageParams(std::string_view entry) {
  EventsPageParams p;
  const std::vector<std::string> fields = queue::EntryFields(entry);
  // The split list counts from 0 and raw from 1, so fields[2] becomes raw[3]. Missing trailing
  // fields leave empty strings.
  for (int n = 1; n <= ef::kCount && static_cast<std::size_t>(n) <= fields.size(); ++n) {
    p.raw[static_cast<std::size_t>(n)] = fields[static_cast<std::size_t>(n - 1)];
  }
  const auto text = [&p](int n) -> const std::string& { return p.raw[static_cast<std::size_t>(n)]; };
  // Exactly "1" sets a flag; "true" or an empty field reads false.
  const auto flag = [&text](int n) { return text(n) == "1"; };

  p.event_choice = text(ef::kEventChoice);
  p.selector = queue::ParseEntryInt(text(ef::kSelector));
  p.event_group = text(ef::kEventGroup);
  p.levels = text(ef::kLevels);
  p.gyms = text(ef::kGyms);
  p.sessions = text(ef::kSessions);
  p.latest_birth_dates = text(ef::kLatestDates);
  p.earliest_birth_dates = text(ef::kEarliestDates);
  p.places = queue::ParseEntryInt(text(ef::kPlaces));
  p.fa_rule = flag(ef::kFaRule);
  p.ncaa = flag(ef::kNcaa);
  for (int m = 1; m <= 4; ++m) {
    const auto i = static_cast<std::size_t>(m - 1);
    p.meet_ids[i] = text(ef::MeetField(m));
    p.weights[i] = text(ef::WeightField(m));
    p.meet_names[i] = text(ef::MeetNameField(m));
  }
  p.only_two_attempts = flag(ef::kOnlyTwoAttempts);
  p.two_score = queue::ParseEntryInt(text(ef::kTwoScore));
  p.method1 = flag(ef::kScoreMethod1);
  p.international = flag(ef::kInternational);
  p.method2 = flag(ef::kScoreMethod2);
  p.judges = queue::ParseEntryInt(text(ef::kNumJudges));
  p.include_exhibition = flag(ef::kExhibition);
  p.use_dbonus = flag(ef::kUseDBonus);
  return p;
}

}  // namespace galvora::results
