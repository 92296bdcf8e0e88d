#include "pool/tnx_dm.h"

#include "pool/table_lookups.h"
#include "results/event_tie_break.h"
#include "results/team_tie_break.h"

namespace galvora::pool {

TnxDM::TnxDM(std::string_view scoring_uri, int copy_number)
    : scoring_(data::OpenDatabase(scoring_uri)),
      workspace_(data::OpenWorkspace()),
      copy_name_("GLGymnasts" + std::to_string(copy_number)),
      gym_table_("GLGyms" + std::to_string(copy_number)),
      event_tie_break_(std::make_unique<results::TEventTieBreak>()),
      team_tie_break_(std::make_unique<results::TTeamTieBreak>()),
      lookups_(std::make_unique<TableLookups>(*scoring_)),
      gym_copy_(gym_table_, "gymid") {
  event_tie_break_->SetGymnastDatabase(*workspace_);
  event_tie_break_->SetGymnastTable(copy_name_);
  team_tie_break_->SetGymnastDatabase(*workspace_, copy_name_);
  team_tie_break_->SetDeductionDatabase(*scoring_, "Attend");
}

TnxDM::~TnxDM() = default;

void TnxDM::BeginRequest() {
  lookups_->Invalidate();
}

TnxDM::MeetCopy& TnxDM::CopyOf(int meet_id) {
  if (const auto found = meets_.find(meet_id); found != meets_.end()) return found->second;
  if (meets_.size() >= kKeptMeets) {
    auto oldest = meets_.begin();
    for (auto it = meets_.begin(); it != meets_.end(); ++it)
      if (it->second.used < oldest->second.used) oldest = it;
    const std::string table = oldest->second.table;
    if (current_ == &oldest->second) current_ = nullptr;
    meets_.erase(oldest);  // its statements are finalized before the table goes
    workspace_->Exec("drop table if exists " + table);
  }
  return meets_.try_emplace(meet_id, copy_name_ + "_" + std::to_string(meet_id)).first->second;
}

void TnxDM::RefreshMeet(int meet_id) {
  // A copy is reused only while nobody has committed to the scoring database since it was
  // made. Each meet keeps its own table, so a connection that serves pages of several meets
  // in turn copies only what changed, not a whole meet each time the meet changes.
  const std::string token = scoring_->ChangeToken();
  MeetCopy& copy = CopyOf(meet_id);
  copy.used = ++refreshes_;
  if (copy.token != token) {
    copy.token.clear();
    // Only the rows that changed since the previous copy are written; the copies keep the
    // tables' key order.
    copy.rows.Refresh(*scoring_,
                      "select * from gymnasts where meetid = " + std::to_string(meet_id) + " order by num",
                      *workspace_);
    copy.token = token;
  }
  if (gym_token_ != token) {
    gym_token_.clear();
    gym_copy_.Refresh(*scoring_, "select * from gyms order by gymid", *workspace_);
    gym_token_ = token;
  }
  if (current_ != &copy) {
    current_ = &copy;
    event_tie_break_->SetGymnastTable(copy.table);
    team_tie_break_->SetGymnastDatabase(*workspace_, copy.table);
  }
}

const data::EncodedRows& TnxDM::GymnastRows() const {
  return current_ != nullptr ? current_->rows.contents() : no_rows_;
}

results::LevelLookup& TnxDM::Levels() { return *lookups_; }

}  // namespace galvora::pool
