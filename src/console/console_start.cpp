/*
 * Opens the scoring database only if its version matches, and finds the template folder beside the
 * executable.
 */
#include "console/console_start.h"

#include <stdexcept>

#include "data/version.h"

namespace galvora::console {

std::unique_ptr<data::Database> OpenScoringDatabase(const std::string& uri) {
  auto db = data::OpenDatabase(uri);
  const data::VersionCheckResult check = data::CheckDatabaseVersion(*db);
  if (!check.matches()) throw std::runtime_error(data::VersionMismatchMessage(check));
  return db;
}

std::filesystem::path TemplateFolder() {
  std::error_code ec;
  // The error code overload does not throw; on failure the working directory stands in for the
  // executable's folder.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (ec ? std::filesystem::current_path() : exe.parent_path()) / "VendrelTemplates";
}

}  // namespace galvora::console
