// The scoring database's read tables as one description, and the DDL built from it.
#include "data/schema.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include "base/text.h"

namespace galvora::data {
namespace {

// Builds one table's column list in the table's column order.
class TableBuilder {
 public:
  // The name is folded before anything else because index() puts it in front of each index name,
  // and lookups compare against the folded form.
  explicit TableBuilder(std::string_view name) { table_.name = AsciiLower(name); }

  TableBuilder& col(std::string_view name, ColumnType type, bool required = false) {
    table_.columns.push_back(ColumnDef{AsciiLower(name), type, 0, required});
    return *this;
  }
  // The width reaches the DDL only on PostgreSQL, as varchar(width). SQLite gets a plain TEXT
  // column, so an overlong value is not rejected there.
  TableBuilder& text(std::string_view name, int width, bool required = false) {
    table_.columns.push_back(ColumnDef{AsciiLower(name), ColumnType::Text, width, required});
    return *this;
  }
  TableBuilder& key(std::vector<std::string> columns) {
    for (auto& c : columns) c = AsciiLower(c);
    table_.primary_key = std::move(columns);
    return *this;
  }
  // Index names share one namespace across tables, so the table name is put in front. Levels and
  // DBonus both ask for xLevelSort and get levels_xlevelsort and dbonus_xlevelsort.
  TableBuilder& index(std::string_view name, std::vector<IndexPart> parts, bool unique = false) {
    for (auto& p : parts) p.column = AsciiLower(p.column);
    table_.indexes.push_back(IndexDef{table_.name + "_" + AsciiLower(name), std::move(parts), unique});
    return *this;
  }
  // Moves the finished table out and leaves the builder's own copy unspecified, so it has to be
  // the last call on a builder.
  TableDef build() { return std::move(table_); }

 private:
  TableDef table_;
};

using T = ColumnType;

TableDef meets() {
  return TableBuilder("Meets")
      .col("MeetID", T::Int32, true)
      .text("Name", 40)
      .col("UseAgeDiv", T::Boolean)
      .col("Num_Judges", T::Int16)
      .col("Def_EventID", T::Int32)
      .col("ScoreMethod", T::Int16)
      .col("InternationalStyle", T::Boolean)
      .col("NCAAMode", T::Boolean)
      .col("UseDBonus", T::Boolean)
      .key({"MeetID"})
      .build();
}

TableDef events() {
  TableBuilder b("Events");
  b.col("EventID", T::Int32, true).text("Group", 10).text("Level_Name", 6);
  for (int n = 1; n <= 6; ++n) b.text("Event" + std::to_string(n), 6);
  b.col("NumEvents", T::Int16).col("TwoScore", T::Int16);
  for (int n = 1; n <= 6; ++n) b.text("Ev" + std::to_string(n) + "Short", 2);
  b.col("HighScoreLimit", T::Single).col("LowScoreLimit", T::Single);
  return b.key({"EventID"}).index("byGroup", {{"Group", true}}).build();
}

TableDef levels() {
  return TableBuilder("Levels")
      .col("EventID", T::Int32, true)
      .text("Level", 3, true)
      .text("TAMethod", 1)
      .text("LevelSort", 9)
      .col("UseDBonus", T::Boolean)
      .key({"EventID", "Level"})
      .index("xLevelSort", {{"EventID"}, {"LevelSort", true}})
      .build();
}

TableDef sessions() {
  return TableBuilder("Sessions")
      .col("MeetID", T::Int32, true)
      .text("Session", 3, true)
      .text("Desc", 20)
      .col("RotationID", T::Int32)
      .key({"MeetID", "Session"})
      .build();
}

// The only table with an AutoInc column. Its key must stay that single column, because on SQLite
// the key is written on the column itself and the table-level key clause is left out.
TableDef rotations() {
  TableBuilder b("Rotations");
  b.col("RotationID", T::AutoInc, true).col("EventID", T::Int32, true).text("Name", 40);
  b.col("NumSquads", T::Int16).col("NumByes", T::Int16);
  for (int n = 1; n <= 9; ++n) b.text("Squad" + std::to_string(n), 9);
  return b.key({"RotationID"}).index("EventID", {{"EventID"}}).build();
}

// Eighteen descriptive columns are followed by 106 score columns whose names are generated. The
// order of the loops is the column order of the created table, so moving a loop changes what a
// positional insert or "select *" sees.
TableDef gymnasts() {
  TableBuilder b("Gymnasts");
  b.col("MeetID", T::Int32, true).col("Num", T::Int16, true);
  b.text("First_Name", 20).text("Last_Name", 25).text("Level", 3).col("Birthday", T::Date);
  b.text("Session", 3).col("Gym", T::Int32);
  b.text("Team1", 3).text("Team2", 3).text("Team3", 3);
  b.col("Scratched", T::Boolean).col("Events", T::Int32).col("USCitizen", T::Boolean);
  b.text("Squad", 1).col("Order", T::Int16).text("Country", 3).text("Flight", 1);
  // The score block, in the table's column order.
  auto e = [](int n, std::string_view suffix) { return "E" + std::to_string(n) + std::string(suffix); };
  // The event number varies slowest: e1s1, e1s2 ... e1s7, then e2s1, up to e7s7, which makes 49
  // columns.
  for (int n = 1; n <= 7; ++n)
    for (int j = 1; j <= 7; ++j) b.col(e(n, "S" + std::to_string(j)), T::Single);
  for (int n = 1; n <= 7; ++n) b.col(e(n, "Adj"), T::Single);
  // Stops at 6 because the seventh final has a name of its own, e7aafinal. There is no e7final
  // column, and find("e7final") returns nullptr.
  for (int n = 1; n <= 6; ++n) b.col(e(n, "Final"), T::Single);
  b.col("E7AAFinal", T::Single).col("AAAdj", T::Single).col("AA", T::Single);
  for (int n = 1; n <= 6; ++n) b.col(e(n, "Flag"), T::Boolean);
  b.col("AAFlag", T::Boolean);
  for (int n = 1; n <= 6; ++n) b.col(e(n, "Order"), T::Int16);
  for (int n = 1; n <= 7; ++n) b.col(e(n, "Start"), T::Single);
  for (int n = 1; n <= 7; ++n) b.col(e(n, "BScore"), T::Single);
  for (int n = 1; n <= 7; ++n) b.text(e(n, "Status"), 8);
  for (int n = 1; n <= 7; ++n) b.col(e(n, "DBonus"), T::Single);
  return b.key({"MeetID", "Num"}).build();
}

// These column names contain a blank, so ColumnSql delimits them wherever they are written. Attend
// spells its column Short_Name with an underscore, which is a different name and needs no quotes.
TableDef gyms() {
  return TableBuilder("Gyms")
      .col("GymID", T::Int32, true)
      .text("Official Name", 40)
      .text("Short Name", 20)
      .key({"GymID"})
      .index("byOfficialName", {{"Official Name", true}})
      .index("byShortName", {{"Short Name", true}})
      .build();
}

TableDef attend() {
  return TableBuilder("Attend")
      .col("MeetID", T::Int32, true)
      .col("GymID", T::Int32, true)
      .text("Short_Name", 20)
      .col("TeamND", T::Single)
      .key({"MeetID", "GymID"})
      .index("MeetIDName", {{"MeetID"}, {"Short_Name", true}})
      .build();
}

// Describes two tables that differ only in name and in the session column, which per_session adds
// both after meetid and to the key. The same age group can therefore exist once per session in
// sessagegrp but only once per meet in agegrp.
TableDef age_groups(bool per_session) {
  TableBuilder b(per_session ? "SessAgeGrp" : "AgeGrp");
  b.col("EventID", T::Int32, true).text("Level", 3, true).col("MeetID", T::Int32, true);
  if (per_session) b.text("Session", 3, true);
  b.col("AgeID", T::Int32, true).text("Name", 10).col("Low_Age", T::Int16).col("High_Age", T::Int16);
  b.col("Start_Date", T::Date).col("End_Date", T::Date).col("Use_Dates", T::Boolean);
  if (per_session)
    b.key({"EventID", "Level", "MeetID", "Session", "AgeID"});
  else
    b.key({"EventID", "Level", "MeetID", "AgeID"});
  return b.index("byEventLevelLow", {{"EventID"}, {"Level", true}, {"Low_Age"}}).build();
}

TableDef age_date() {
  return TableBuilder("AgeDate")
      .col("EventID", T::Int32, true)
      .text("Level", 3, true)
      .col("MeetID", T::Int32, true)
      .col("Age_Date", T::Date)
      .key({"EventID", "Level", "MeetID"})
      .build();
}

TableDef host() {
  return TableBuilder("Host")
      .col("LastMeet", T::Int32)
      .text("TieBreak", 1)
      .col("AverageAll", T::Boolean)
      .build();
}

// Has no primary key. The unique index on eventid and level keeps out duplicates instead, and
// since its level part is not nocase, levels differing only in case count as different rows.
TableDef dbonus() {
  TableBuilder b("DBonus");
  b.col("EventID", T::Int32, true).text("Level", 3, true);
  for (int n = 1; n <= 6; ++n) b.col("Base" + std::to_string(n), T::Single);
  for (int n = 1; n <= 6; ++n) b.col("Factor" + std::to_string(n), T::Single);
  b.text("LevelSort", 9);
  for (int n = 1; n <= 6; ++n) b.col("Curve" + std::to_string(n), T::Single);
  return b.index("xEventLevel", {{"EventID"}, {"Level"}}, true)
      .index("xLevelSort", {{"LevelSort", true}})
      .index("xEventID", {{"EventID"}})
      .build();
}

TableDef db_version() { return TableBuilder("DBVersion").col("Version", T::UInt32).build(); }

// This order is the creation order, and DropSchema walks it backwards.
std::vector<TableDef> all_tables() {
  return {meets(),   events(), levels(),          sessions(),         rotations(),
          gymnasts(), gyms(),  attend(),          age_groups(false),  age_groups(true),
          age_date(), host(),  dbonus(),          db_version()};
}

std::string type_sql(const ColumnDef& c, Backend backend) {
  if (backend == Backend::SQLite) {
    switch (c.type) {
      case T::Single: return "REAL";
      case T::Text:
      case T::Date: return "TEXT";
      // AutoInc must come out as exactly INTEGER here, since SQLite accepts AUTOINCREMENT only on
      // an INTEGER PRIMARY KEY column.
      default: return "INTEGER";  // integers and booleans (0/1)
    }
  }
  switch (c.type) {
    case T::Int32: return "integer";
    case T::Int16:
    case T::Int8: return "smallint";
    // PostgreSQL has no unsigned integers. A 32-bit unsigned value can reach 4294967295, beyond
    // the 2147483647 that integer holds, so the next wider type is used.
    case T::UInt32: return "bigint";
    case T::AutoInc: return "serial";
    case T::Single: return "real";
    case T::Boolean: return "boolean";
    case T::Date: return "date";
    case T::Text: return "varchar(" + std::to_string(c.width) + ")";
  }
  // The cases above cover every ColumnType, so this is reached only by a value outside the
  // enumeration.
  return "text";
}

// Host on PostgreSQL, for example, becomes "create table host (lastmeet integer, tiebreak
// varchar(1), averageall boolean)". Column names go through ColumnSql but the table name is
// written bare, so a table must not be named with a reserved word.
std::string create_table_sql(const TableDef& t, Backend backend) {
  std::string sql = "create table " + t.name + " (";
  bool inline_key = false;
  for (size_t i = 0; i < t.columns.size(); ++i) {
    const ColumnDef& c = t.columns[i];
    if (i > 0) sql += ", ";
    sql += ColumnSql(c.name) + " " + type_sql(c, backend);
    if (backend == Backend::SQLite && c.type == T::AutoInc) {
      // SQLite assigns the rowid: the key must be written on the column itself.
      sql += " PRIMARY KEY AUTOINCREMENT";
      // A second, table-level key clause would make SQLite reject the statement, so the block
      // after the loop is skipped.
      inline_key = true;
    } else if (c.required) {
      sql += backend == Backend::SQLite ? " NOT NULL" : " not null";
    }
  }
  if (!t.primary_key.empty() && !inline_key) {
    sql += ", primary key (";
    for (size_t i = 0; i < t.primary_key.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += ColumnSql(t.primary_key[i]);
    }
    sql += ")";
  }
  return sql + ")";
}

std::string create_index_sql(const TableDef& t, const IndexDef& ix, Backend backend) {
  std::string sql = std::string(ix.unique ? "create unique index " : "create index ") + ix.name + " on " +
                    t.name + " (";
  for (size_t i = 0; i < ix.parts.size(); ++i) {
    const IndexPart& p = ix.parts[i];
    if (i > 0) sql += ", ";
    // A nocase part has to be written differently for each backend. For events_bygroup, SQLite
    // gets "group" COLLATE NOCASE and PostgreSQL gets lower("group"). PostgreSQL can use such an
    // index only for queries that apply the same lower() expression.
    if (!p.nocase)
      sql += ColumnSql(p.column);
    else if (backend == Backend::SQLite)
      sql += ColumnSql(p.column) + " COLLATE NOCASE";
    else
      sql += "lower(" + ColumnSql(p.column) + ")";
  }
  return sql + ")";
}

}  // namespace

// Only the argument is folded, since the stored names are already lower case. The pointer refers
// into columns and is valid only while that vector is unchanged.
const ColumnDef* TableDef::find(std::string_view column) const {
  const std::string key = AsciiLower(column);
  for (const ColumnDef& c : columns)
    if (c.name == key) return &c;
  return nullptr;
}

// Built on the first call and constant afterwards, so references and pointers into it stay valid
// until the program's static objects are destroyed.
const std::vector<TableDef>& ScoringTables() {
  static const std::vector<TableDef> tables = all_tables();
  return tables;
}

const TableDef& ScoringTable(std::string_view name) {
  const std::string key = AsciiLower(name);
  for (const TableDef& t : ScoringTables())
    if (t.name == key) return t;
  throw std::out_of_range("No scoring table named " + std::string(name));
}

std::string ColumnSql(std::string_view column) {
  // Compared with the whole name: "level" is quoted, while "level_name" and "levelsort" are not. A
  // new column named with another reserved word has to be added here.
  static const std::vector<std::string> quoted = {"order", "group", "desc", "level"};
  // Folding comes before quoting because PostgreSQL keeps the case of a quoted identifier, so
  // "Order" and "order" would be two different columns.
  const std::string name = AsciiLower(column);
  const bool needs_quotes = name.find(' ') != std::string::npos ||
                            std::find(quoted.begin(), quoted.end(), name) != quoted.end();
  return needs_quotes ? Dialect::Ident(name) : name;
}

std::vector<std::string> SchemaStatements(Backend backend) {
  std::vector<std::string> out;
  for (const TableDef& t : ScoringTables()) {
    out.push_back(create_table_sql(t, backend));
    // An index can be created only once its table exists, so each table's indexes directly follow
    // it.
    for (const IndexDef& ix : t.indexes) out.push_back(create_index_sql(t, ix, backend));
  }
  return out;
}

namespace {

// Runs statements as one unit. On SQLite a savepoint makes them atomic (and one write to
// disk), whether or not a transaction is open; PostgreSQL runs them in the caller's context.
void run_all(Database& db, const std::vector<std::string>& statements) {
  const bool savepoint = db.backend() == Backend::SQLite;
  if (savepoint) db.Exec("SAVEPOINT galvora_schema");
  try {
    for (const std::string& sql : statements) db.Exec(sql);
  } catch (const DbError&) {
    // ROLLBACK TO undoes the statements but leaves the savepoint open. The RELEASE removes it, and
    // with it the transaction that the savepoint started if none was open before.
    if (savepoint) db.Exec("ROLLBACK TO galvora_schema; RELEASE galvora_schema");
    throw;
  }
  if (savepoint) db.Exec("RELEASE galvora_schema");
}

}  // namespace

void CreateSchema(Database& db) { run_all(db, SchemaStatements(db.backend())); }

// Indexes need no statements of their own because they are dropped with their table. "if exists"
// lets this run on a database holding only some of the tables.
void DropSchema(Database& db) {
  std::vector<std::string> statements;
  const auto& tables = ScoringTables();
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) statements.push_back("drop table if exists " + it->name);
  run_all(db, statements);
}

// For example, 9.65 is bound as about 9.64999962, the nearest float. On SQLite a stored value
// therefore does not equal the plain double 9.65, and a comparison has to round its operand in the
// same way.
void BindSingle(Statement& st, int param, double value) {
  st.BindDouble(param, static_cast<double>(static_cast<float>(value)));
}

// An empty value is stored as NULL, which keeps a missing number distinct from 0.
void BindSingle(Statement& st, int param, std::optional<double> value) {
  if (value)
    BindSingle(st, param, *value);
  else
    st.BindNull(param);
}

}  // namespace galvora::data
