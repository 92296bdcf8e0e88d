#include "data/pool/tnx_dm.h"

#include <vector>

#include "data/pool/table_lookups.h"
#include "results/event_tie_break.h"
#include "results/team_tie_break.h"

namespace galvora::pool {
namespace {

// Replaces the rows of `table` in the workspace by the rows `select` returns from the scoring
// database, creating the table (with an index on `key_columns`) on first use.
void CopyRows(data::Database& from, std::string_view select, data::Database& to, const std::string& table,
              std::string_view key_columns, bool& created) {
  auto rows = from.query(select);
  const int columns = rows->column_count();
  if (!created) {
    std::string ddl = "create table " + table + " (";
    for (int c = 0; c < columns; ++c) ddl += (c ? ", " : "") + data::Dialect::ident(rows->column_name(c));
    ddl += ");\ncreate index " + table + "_key on " + table + " (" + std::string(key_columns) + ")";
    to.exec(ddl);
    created = true;
  }
  to.exec("begin");
  try {
    to.exec("delete from " + table);
    std::string insert = "insert into " + table + " values (";
    for (int c = 0; c < columns; ++c) insert += c ? ", ?" : "?";
    auto statement = to.prepare(insert + ")");
    while (rows->next()) {
      for (int c = 0; c < columns; ++c) {
        switch (rows->kind(c)) {
          case data::ValueKind::Null: statement->bind_null(c + 1); break;
          case data::ValueKind::Integer: statement->bind_int(c + 1, rows->get_int(c)); break;
          case data::ValueKind::Real: statement->bind_double(c + 1, rows->get_double(c)); break;
          case data::ValueKind::Text: statement->bind_text(c + 1, rows->get_text(c)); break;
        }
      }
      statement->run();
    }
    to.exec("commit");
  } catch (...) {
    to.exec("rollback");
    throw;
  }
}

}  // namespace

TnxDM::TnxDM(std::string_view scoring_uri, int copy_number, std::filesystem::path template_dir,
             web::TemplateCache* templates)
    : scoring_(data::open_database(scoring_uri)),
      workspace_(data::open_workspace()),
      gymnast_table_("GLGymnasts" + std::to_string(copy_number)),
      gym_table_("GLGyms" + std::to_string(copy_number)),
      template_dir_(std::move(template_dir)),
      templates_(templates),
      event_tie_break_(std::make_unique<results::TEventTieBreak>()),
      team_tie_break_(std::make_unique<results::TTeamTieBreak>()),
      lookups_(std::make_unique<TableLookups>(*scoring_)) {
  event_tie_break_->SetGymnastDatabase(*workspace_);
  event_tie_break_->SetGymnastTable(gymnast_table_);
  team_tie_break_->SetGymnastDatabase(*workspace_, gymnast_table_);
  team_tie_break_->SetDeductionDatabase(*scoring_, "Attend");
}

TnxDM::~TnxDM() = default;

void TnxDM::BeginRequest() {
  lookups_->Invalidate();
  templates_used_.clear();
}

void TnxDM::RefreshMeet(int meet_id) {
  // The copy is reused only while nobody has committed to the scoring database since it was made.
  const std::string token = scoring_->change_token();
  if (copied_meet_ == meet_id && token == copied_token_) return;
  copied_meet_.reset();
  CopyRows(*scoring_, "select * from gymnasts where meetid = " + std::to_string(meet_id), *workspace_,
           gymnast_table_, "meetid, num", gymnasts_created_);
  CopyRows(*scoring_, "select * from gyms", *workspace_, gym_table_, "gymid", gyms_created_);
  copied_meet_ = meet_id;
  copied_token_ = token;
}

results::LevelLookup& TnxDM::Levels() { return *lookups_; }

web::Template TnxDM::LoadTemplate(std::string_view file_name) {
  auto path = template_dir_ / file_name;
  // The stamp is taken before the file is read: a change in between only makes the page look
  // older than it is, never newer.
  templates_used_.push_back({path, web::StatTemplateFile(path)});
  return templates_ ? templates_->Get(path) : web::Template::Load(path);
}

}  // namespace galvora::pool
