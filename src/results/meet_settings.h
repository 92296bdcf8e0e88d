// The settings rows a results page reads from the scoring database: its event group's
// record and the installation's Host row.
#pragma once

#include <array>
#include <string>

#include "data/database.h"
#include "results/tie_rule.h"

namespace galvora::results {

struct EventGroupRecord {
  std::array<std::string, 6> names;  // Event1..Event6
  int num_events = 0;                // NumEvents, limited to the six apparatus columns
  int two_score = 0;                 // TwoScore
  double high_score_limit = 0;       // HighScoreLimit
};

// The Events record of `event_group`; when there is none, the first record by EventID
// (an empty record when the table is empty).
EventGroupRecord ReadEventGroup(data::Database& scoring, int event_group);


struct HostRecord {
  TieRule tie_rule = TieRule::Dense;  // Host.TieBreak
  bool average_all = false;
};

// The first Host row (defaults when there is none).
HostRecord ReadHost(data::Database& scoring);

}  // namespace galvora::results
