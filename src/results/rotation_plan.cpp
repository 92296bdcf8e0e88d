// Reading the event group and the session's rotation plan, and resolving a listing to columns.
#include "results/rotation_plan.h"

#include <algorithm>
#include <cstdint>

namespace galvora::results {
namespace {

using data::Dialect;

// The limit is applied in 64 bits before narrowing, so a huge database value becomes the limit
// instead of wrapping. With high = 9, 12 becomes 9 and -3 becomes 0.
int Clamp(std::int64_t value, int high) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, high)); }

std::optional<RotationPlan> LoadPlan(data::Database& db, std::int64_t rotation_id) {
  std::string sql = "select numsquads, numbyes";
  for (int i = 1; i <= kMaxSquads; ++i) sql += ", squad" + std::to_string(i);
  sql += "\nfrom rotations\nwhere rotationid = " + std::to_string(rotation_id);
  const auto rows = db.Query(sql);
  if (!rows->Next()) return std::nullopt;
  RotationPlan plan;
  plan.num_squads = Clamp(rows->GetInt(0), kMaxSquads);
  plan.num_byes = Clamp(rows->GetInt(1), 9999);
  // The offset 2 skips numsquads and numbyes, so it must follow the select list. All nine texts
  // are read, but ColumnSquads looks only at the first num_squads.
  for (int i = 0; i < kMaxSquads; ++i) plan.squads[static_cast<std::size_t>(i)] = rows->GetText(2 + i);
  return plan;
}

// The plan id of one session, or nothing when the session is unknown or has no plan.
std::optional<std::int64_t> SessionPlanId(data::Database& db, int meet_id, std::string_view session) {
  const auto rows = db.Query("select rotationid\nfrom sessions\nwhere meetid = " + std::to_string(meet_id) +
                             "\nand session = " + Dialect::Quote(session));
  if (!rows->Next() || rows->IsNull(0)) return std::nullopt;
  return rows->GetInt(0);
}

// The plan id of the meet's lowest session code (compared byte by byte, the same on both backends).
std::optional<std::int64_t> FirstSessionPlanId(data::Database& db, int meet_id) {
  const auto rows = db.Query("select session, rotationid\nfrom sessions\nwhere meetid = " + std::to_string(meet_id));
  std::optional<std::string> lowest;
  std::optional<std::int64_t> plan;
  while (rows->Next()) {
    std::string session = rows->GetText(0);
    // An equal code is skipped, so the first row read wins among duplicates.
    if (lowest && session >= *lowest) continue;
    lowest = std::move(session);
    // The plan id is replaced together with the code, even by nothing. If the lowest session has
    // no plan, the result is empty although a higher session may have one.
    plan = rows->IsNull(1) ? std::nullopt : std::optional<std::int64_t>(rows->GetInt(1));
  }
  return plan;
}

// Positions count from 1. With text "3x1" and 4 events, positions 1 to 4 give 3, 0, 1 and 0: the
// letter and the place past the end both count as a bye.
int Apparatus(const std::string& text, int position, int num_events) {
  if (position < 1 || static_cast<std::size_t>(position) > text.size()) return 0;
  const char c = text[static_cast<std::size_t>(position) - 1];
  const int n = c >= '0' && c <= '9' ? c - '0' : 0;
  return n >= 1 && n <= num_events ? n : 0;
}

}  // namespace

std::optional<EventGroupInfo> LoadEventGroup(data::Database& db, int event_group) {
  std::string sql = "select numevents";
  for (int i = 1; i <= kMaxApparatus; ++i) sql += ", event" + std::to_string(i);
  sql += "\nfrom events\nwhere eventid = " + std::to_string(event_group);
  const auto rows = db.Query(sql);
  if (!rows->Next()) return std::nullopt;
  EventGroupInfo info;
  // The limit keeps num_events usable as a bound for names and for the column arrays of the page.
  info.num_events = Clamp(rows->GetInt(0), kMaxApparatus);
  for (int i = 0; i < kMaxApparatus; ++i) info.names[static_cast<std::size_t>(i)] = rows->GetText(1 + i);
  return info;
}

std::optional<RotationPlan> FindRotationPlan(data::Database& db, int meet_id, std::string_view first_session,
                                             const std::vector<std::string>& all_sessions) {
  // The session is chosen once, with no second try: if first_session is given but has no plan, the
  // checked sessions are not consulted.
  std::optional<std::int64_t> id;
  if (!first_session.empty())
    id = SessionPlanId(db, meet_id, first_session);
  else if (!all_sessions.empty())
    id = SessionPlanId(db, meet_id, all_sessions.front());
  else
    id = FirstSessionPlanId(db, meet_id);
  if (!id) return std::nullopt;
  return LoadPlan(db, *id);
}

int RotationPositions(const RotationPlan& plan, int num_events) { return num_events + plan.num_byes; }

// Take 3 events, no byes and the texts "12", "23" and "31". By rotation with r = 2, the squads
// stand on 2, 3 and 1, so the result is {3, 1, 2, 0, 0, 0}. By squad with r = 2, text "23" gives
// {0, 2, 2, 0, 0, 0}, as one listing shows all stops of that squad.
std::array<int, kMaxApparatus> ColumnSquads(const RotationPlan& plan, int num_events, bool by_squad, int r) {
  std::array<int, kMaxApparatus> squads{};
  const int positions = RotationPositions(plan, num_events);
  if (by_squad) {
    // The check comes before r is used as an index into plan.squads.
    if (r < 1 || r > plan.num_squads) return squads;
    const std::string& text = plan.squads[static_cast<std::size_t>(r) - 1];
    for (int k = 1; k <= positions; ++k)
      if (const int n = Apparatus(text, k, num_events); n != 0) squads[static_cast<std::size_t>(n) - 1] = r;
  } else {
    if (r < 1 || r > positions) return squads;
    for (int i = 1; i <= plan.num_squads; ++i)
      if (const int n = Apparatus(plan.squads[static_cast<std::size_t>(i) - 1], r, num_events); n != 0)
        squads[static_cast<std::size_t>(n) - 1] = i;
  }
  return squads;
}

}  // namespace galvora::results
