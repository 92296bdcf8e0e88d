// The rotation plan of a session and the apparatus names of its event group, read from the
// scoring database, and which squad works on which apparatus in one squad or rotation listing.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::results {

inline constexpr int kMaxApparatus = 6;
inline constexpr int kMaxSquads = 9;

// The apparatus of one event group (Events row).
struct EventGroupInfo {
  int num_events = 0;                              // 0..6
  std::array<std::string, kMaxApparatus> names;    // Event1..Event6
};

// One rotation plan (Rotations row).
struct RotationPlan {
  int num_squads = 0;                            // 0..9
  int num_byes = 0;                              // 0 or more
  std::array<std::string, kMaxSquads> squads;    // Squad1..Squad9 rotation texts
};

// The event group, or nothing when the database has no such group.
std::optional<EventGroupInfo> LoadEventGroup(data::Database& db, int event_group);

// The plan of the meet's session that names it: `first_session` when not empty, otherwise the
// first of `all_sessions`, otherwise the meet's lowest session code. Nothing when that session
// does not exist or has no plan.
std::optional<RotationPlan> FindRotationPlan(data::Database& db, int meet_id, std::string_view first_session,
                                             const std::vector<std::string>& all_sessions);

// For each apparatus 1..6 (index 0..5), the squad (1..9) whose gymnasts fill its column, or 0.
// Listing by squad: squad r visits the apparatus named by the digits of its rotation text, in
// the plan's rotation positions (num_events + num_byes). Listing by rotation: position r of
// every squad's text. A position that holds no digit from 1 to num_events is a bye; when two
// squads name the same apparatus the later one wins. An r outside the plan gives no squads.
std::array<int, kMaxApparatus> ColumnSquads(const RotationPlan& plan, int num_events, bool by_squad, int r);

// Rotation positions of the plan: num_events + num_byes.
int RotationPositions(const RotationPlan& plan, int num_events);

}  // namespace galvora::results
