// The fourteen tables of the scoring database that the system reads, described once,
// and the DDL that creates them on SQLite or PostgreSQL from that one description.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/database.h"

namespace galvora::data {

// The stored kind of a column, independent of the backend.
enum class ColumnType { Int32, Int16, Int8, UInt32, AutoInc, Single, Boolean, Date, Text };

struct ColumnDef {
  std::string name;  // lower case, as created on both backends ("short name", "e1final")
  ColumnType type;
  int width = 0;         // characters, for Text only
  bool required = false; // NOT NULL
};

struct IndexPart {
  std::string column;
  bool nocase = false;  // ordered without regard to case
};

struct IndexDef {
  std::string name;  // unique within the database
  std::vector<IndexPart> parts;
  bool unique = false;
};

struct TableDef {
  std::string name;  // lower case
  std::vector<ColumnDef> columns;
  std::vector<std::string> primary_key;  // empty: the table has no key
  std::vector<IndexDef> indexes;

  // The column of that name (case-insensitive), or nullptr.
  const ColumnDef* find(std::string_view column) const;
};

// The read tables, in the order they are created.
const std::vector<TableDef>& ScoringTables();
// One table by name (case-insensitive); throws std::out_of_range when unknown.
const TableDef& ScoringTable(std::string_view name);

// A column name as written in SQL: delimited ("short name", "order") when it contains a
// blank or is one of the words that must be quoted, otherwise as it is.
std::string ColumnSql(std::string_view column);

// The CREATE TABLE and CREATE INDEX statements for a backend, one statement per element.
std::vector<std::string> SchemaStatements(Backend backend);

// Creates the read tables and their indexes. Fails (DbError) when a table already exists.
void CreateSchema(Database& db);
// Drops the read tables when they exist (tooling only: the product never writes).
void DropSchema(Database& db);

// Binds a single-precision value: the value is rounded to float first, so that SQLite (which
// stores doubles) and PostgreSQL (real) both read back the same widened float.
void BindSingle(Statement& st, int param, double value);
void BindSingle(Statement& st, int param, std::optional<double> value);

}  // namespace galvora::data
