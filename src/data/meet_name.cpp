/*
 * Settles the meet id first, from the argument or the host table, then queries its name.
 */
#include "data/meet_name.h"

namespace galvora::data {

std::optional<std::string> ReadMeetName(Database& db, std::optional<int> meet_id) {
  if (!meet_id) {
    auto host = db.Query("select lastmeet from host");
    if (host->Next()) meet_id = static_cast<int>(host->GetInt(0));
  }
  // No row in host gives an empty name, not a missing meet.
  if (!meet_id) return std::string();
  auto rows = db.Query("select name from meets where meetid = " + std::to_string(*meet_id));
  if (!rows->Next()) return std::nullopt;
  return rows->GetText(0);
}

}  // namespace galvora::data
