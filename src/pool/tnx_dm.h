// One pooled connection: a session on the scoring database, a private in-memory SQLite
// workspace holding a copy of one meet, and the connection's two tie-break objects.
#pragma once

#include <memory>
#include <optional>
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
  const std::string& gymnast_table() const override { return gymnast_table_; }
  const std::string& gym_table() const override { return gym_table_; }
  void RefreshMeet(int meet_id) override;
  const data::EncodedRows& GymnastRows() const override { return gymnast_copy_.contents(); }
  results::TEventTieBreak& EventTieBreak() override { return *event_tie_break_; }
  results::TTeamTieBreak& TeamTieBreak() override { return *team_tie_break_; }
  results::LevelLookup& Levels() override;

  // Marks what the previous request read as stale (the Levels and DBonus lookups).
  void BeginRequest();
  // False once the scoring database session has failed; such a connection is dropped.
  bool healthy() const { return scoring_->healthy(); }

 private:
  std::unique_ptr<data::Database> scoring_;
  std::unique_ptr<data::Database> workspace_;
  std::string gymnast_table_;
  std::string gym_table_;
  std::unique_ptr<results::TEventTieBreak> event_tie_break_;
  std::unique_ptr<results::TTeamTieBreak> team_tie_break_;
  std::unique_ptr<TableLookups> lookups_;
  TableMirror gymnast_copy_;
  TableMirror gym_copy_;
  std::optional<int> copied_meet_;  // the meet the workspace holds, and as of which change token
  std::string copied_token_;
};

}  // namespace galvora::pool
