// The database version record: text forms, comparison and reading.
#include "data/version.h"

#include <cstdio>

namespace galvora::data {

std::string VersionText(std::uint32_t version) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>((version >> 24) & 0xFF),
                static_cast<int>((version >> 16) & 0xFF), static_cast<int>((version >> 8) & 0xFF),
                static_cast<int>(version & 0xFF));
  return text;
}

std::string ExpectedVersionText() { return VersionText(kExpectedDatabaseVersion); }

VersionCheck CompareVersion(std::uint32_t stored) {
  if (stored < kExpectedDatabaseVersion) return VersionCheck::Older;
  if (stored > kExpectedDatabaseVersion) return VersionCheck::Newer;
  return VersionCheck::Equal;
}

std::string VersionMismatchLines(const VersionCheckResult& check) {
  return "Database version accessed: " + VersionText(check.stored) +
         "\nDatabase version expected: " + VersionText(check.expected);
}

std::string VersionMismatchMessage(const VersionCheckResult& check) {
  // Anything not older is worded as newer, an equal version included, so call this only when
  // matches() is false.
  const bool older = check.older();
  return std::string("Database Version Mismatch: the database is ") + (older ? "older" : "newer") +
         " than the version Galvora Live is expecting.\n" + VersionMismatchLines(check) + "\n" +
         (older ? "Run Galvora to update the database to the current version."
                : "Consider updating Galvora Live to the most current version.");
}

VersionCheckResult CheckDatabaseVersion(Database& db) {
  const std::uint32_t stored = ReadDatabaseVersion(db);
  return {stored, kExpectedDatabaseVersion, CompareVersion(stored)};
}

std::uint32_t ReadDatabaseVersion(Database& db) {
  std::unique_ptr<Rows> rows;
  try {
    rows = db.Query("select Version from DBVersion");
  } catch (const DbError& e) {
    // The SQL state and the session-lost flag are carried over, so a caller can still tell a
    // dropped connection from a missing table.
    throw DbError(std::string("The database has no readable DBVersion table: ") + e.what(), e.sqlstate(),
                  e.session_lost());
  }
  if (!rows->Next()) throw DbError("The DBVersion table of the database is empty");
  if (rows->IsNull(0)) throw DbError("The DBVersion table of the database holds no version");
  const std::int64_t value = rows->GetInt(0);
  // The range is checked while the value is still 64 bits wide: narrowed first, 4294967296 would
  // turn into 0 and pass as a very old version.
  if (value < 0 || value > static_cast<std::int64_t>(UINT32_MAX))
    throw DbError("The DBVersion table holds " + std::to_string(value) + ", which is not a database version");
  return static_cast<std::uint32_t>(value);
}

}  // namespace galvora::data
