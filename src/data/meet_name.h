// The name of the meet the service shows, looked up before it starts.
#pragma once

#include <optional>
#include <string>

#include "data/database.h"

namespace galvora::data {

// The name of meet `meet_id`, or without one of the meet Host.LastMeet names. An empty name when
// no meet is given and Host names none; nothing when the database holds no such meet. Throws
// DbError.
std::optional<std::string> ReadMeetName(Database& db, std::optional<int> meet_id);

}  // namespace galvora::data
