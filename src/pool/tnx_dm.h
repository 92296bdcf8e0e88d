// One pooled connection: a session on the scoring database, a private in-memory SQLite
// workspace holding copies of the meets it has served, and the connection's two tie-break objects.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/database.h"
#include "pool/table_mirror.h"
#include "results/connection.h"

namespace galvora::pool {

class TableLookups;

class TnxDM final : public results::RenderConnection {
 public:
  // Opens the scoring database read-only and a fresh workspace. Throws data::DbError.
  TnxDM(std::string_view scoring_uri, int copy_number);
  ~TnxDM() override;

  data::Database& scoring() override { return *scoring_; }
  data::Database& workspace() override { return *workspace_; }
  // "GLGymnasts" + copy number: the connection's name, which every table of its gymnast copies
  // starts with.
  const std::string& copy_name() const { return copy_name_; }
  // The table of the meet the last RefreshMeet copied: copy_name() + "_" + meet number
  // (copy_name() itself before the first RefreshMeet).
  const std::string& gymnast_table() const override { return current_ != nullptr ? current_->table : copy_name_; }
  const std::string& gym_table() const override { return gym_table_; }
  void RefreshMeet(int meet_id) override;
  const data::EncodedRows& GymnastRows() const override;
  results::TEventTieBreak& EventTieBreak() override { return *event_tie_break_; }
  results::TTeamTieBreak& TeamTieBreak() override { return *team_tie_break_; }
  results::LevelLookup& Levels() override;

  // Marks what the previous request read as stale (the Levels and DBonus lookups).
  void BeginRequest();
  // False once the scoring database session has failed; such a connection is dropped.
  bool healthy() const { return scoring_->healthy(); }

  // How many meets' gymnast tables a connection keeps at most; the least recently used goes.
  static constexpr std::size_t kKeptMeets = 4;

 private:
  // One meet's gymnast table and the change token it was copied as of (empty: not current).
  struct MeetCopy {
    explicit MeetCopy(std::string name) : table(std::move(name)), rows(table, "meetid, num") {}
    const std::string table;  // copy_name() + "_" + meet number
    TableMirror rows;
    std::string token;
    std::uint64_t used = 0;
  };
  MeetCopy& CopyOf(int meet_id);

  std::unique_ptr<data::Database> scoring_;
  std::unique_ptr<data::Database> workspace_;
  const std::string copy_name_;
  const std::string gym_table_;
  std::unique_ptr<results::TEventTieBreak> event_tie_break_;
  std::unique_ptr<results::TTeamTieBreak> team_tie_break_;
  std::unique_ptr<TableLookups> lookups_;
  std::map<int, MeetCopy> meets_;
  const MeetCopy* current_ = nullptr;  // the meet the last RefreshMeet copied
  const data::EncodedRows no_rows_;     // GymnastRows before the first RefreshMeet
  std::uint64_t refreshes_ = 0;
  TableMirror gym_copy_;
  std::string gym_token_;
};

}  // namespace galvora::pool
