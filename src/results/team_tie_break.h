// Team ranking of one meet: forms teams from the connection's workspace copy of the meet,
// totals their best scores per apparatus plus the neutral deduction, orders and marks ties.
#pragma once

#include <string>
#include <string_view>

#include "data/database.h"

namespace galvora::results {

class TTeamTieBreak {
 public:
  TTeamTieBreak() = default;
  TTeamTieBreak(const TTeamTieBreak&) = delete;
  TTeamTieBreak& operator=(const TTeamTieBreak&) = delete;

  // Binds the gymnast query to the workspace and its gymnast table.
  void SetGymnastDatabase(data::Database& workspace, std::string_view table) {
    gymnast_database_ = &workspace;
    gymnast_table_ = table;
  }
  // Binds the neutral-deduction query to the scoring database and its table ("Attend").
  void SetDeductionDatabase(data::Database& scoring, std::string_view table) {
    deduction_database_ = &scoring;
    deduction_table_ = table;
  }

 private:
  data::Database* gymnast_database_ = nullptr;
  std::string gymnast_table_;
  data::Database* deduction_database_ = nullptr;
  std::string deduction_table_;
};

}  // namespace galvora::results
