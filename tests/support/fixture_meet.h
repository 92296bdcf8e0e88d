// A small scoring database for tests: the full schema in a SQLite file (or a PostgreSQL
// database), with rows added column by column. Unlisted columns stay NULL.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "data/database.h"

namespace galvora::testing {

using Value = std::variant<std::monostate, long long, double, std::string, bool>;
using Columns = std::map<std::string, Value>;

class FixtureMeet {
 public:
  // A fresh SQLite file in a temp folder, with the schema and a version record.
  FixtureMeet();
  // A fresh database on the run's PostgreSQL cluster.
  static std::unique_ptr<FixtureMeet> OnPostgres();

  const std::string& uri() const { return uri_; }
  data::Database& db() { return *db_; }

  // Inserts one row; values of single-precision columns are stored as floats.
  void Insert(const std::string& table, const Columns& columns);
  void Exec(const std::string& sql) { db_->Exec(sql); }

  // Conveniences with sensible defaults for the columns a ranking needs.
  void AddMeet(long long meet_id, const std::string& name, Columns extra = {});
  void AddEventGroup(long long event_id, std::initializer_list<std::string> apparatus, Columns extra = {});
  void AddGym(long long gym_id, const std::string& short_name, const std::string& official_name = "");
  void SetHost(const std::string& tie_break, long long last_meet = 1, bool average_all = false);
  // A gymnast of (meet, event group) with the given extra columns (e.g. {"E1Final", 9.5}).
  void AddGymnast(long long meet_id, long long num, const std::string& first, const std::string& last,
                  long long gym, long long event_group, Columns extra = {});

 private:
  explicit FixtureMeet(std::string uri, bool postgres);
  std::string uri_;
  std::unique_ptr<data::Database> db_;
};

}  // namespace galvora::testing
