// What the window needs before it opens: the scoring database opened and checked, the queue
// file read, the template folder found. Failures throw with the reason for the operator.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "data/database.h"

namespace galvora::console {

// Opens `uri` read-only and checks its version; throws std::runtime_error with the reason.
std::unique_ptr<data::Database> OpenScoringDatabase(const std::string& uri);

// The folder of the running executable followed by "VendrelTemplates".
std::filesystem::path TemplateFolder();

}  // namespace galvora::console
