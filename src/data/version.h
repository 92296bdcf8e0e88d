// The scoring database's version record: the version this system expects, its text form,
// and the comparison made when a database is opened.
#pragma once

#include <cstdint>
#include <string>

#include "data/database.h"

namespace galvora::data {

// Four bytes packed high to low: major, minor, release, build (5.9.6.0).
constexpr std::uint32_t kExpectedDatabaseVersion = 0x05090600;

// A packed version as "%d.%d.%d.%d", high byte first (0x85000000 gives "133.0.0.0").
std::string VersionText(std::uint32_t version);
// The expected version as text: "5.9.6.0".
std::string ExpectedVersionText();

enum class VersionCheck { Older, Equal, Newer };

// How a stored version compares with the expected one, as unsigned 32-bit numbers.
VersionCheck CompareVersion(std::uint32_t stored);

// What the version check found: the stored and the expected version and how they compare.
struct VersionCheckResult {
  std::uint32_t stored = 0;
  std::uint32_t expected = kExpectedDatabaseVersion;
  VersionCheck comparison = VersionCheck::Equal;

  bool matches() const { return comparison == VersionCheck::Equal; }
  bool older() const { return comparison == VersionCheck::Older; }  // the database is older
  bool newer() const { return comparison == VersionCheck::Newer; }  // the database is newer
};

// "Database version accessed: " + stored + newline + "Database version expected: " + expected.
std::string VersionMismatchLines(const VersionCheckResult& check);
// The explanation of a version that differs from the expected one, for a message or an error:
// which way it differs, the two version lines and what to do.
std::string VersionMismatchMessage(const VersionCheckResult& check);

// Reads the database's version and compares it with the expected one. Throws DbError as
// ReadDatabaseVersion does.
VersionCheckResult CheckDatabaseVersion(Database& db);

// DBVersion.Version of the database. Throws DbError when the table is missing or empty,
// or when the stored value is NULL or not a 32-bit unsigned number.
std::uint32_t ReadDatabaseVersion(Database& db);

}  // namespace galvora::data
