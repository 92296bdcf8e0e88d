// The demo meet's page queue: a page of every kind, built from what the database holds.
#pragma once

#include <string>
#include <vector>

#include "data/database.h"

namespace galvora::demo {

std::vector<std::string> BuildDemoPages(data::Database& db);

}  // namespace galvora::demo
