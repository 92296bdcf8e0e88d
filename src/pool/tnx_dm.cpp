#include "pool/tnx_dm.h"

#include "pool/table_lookups.h"
#include "results/event_tie_break.h"
#include "results/team_tie_break.h"

namespace galvora::pool {

TnxDM::TnxDM(std::string_view scoring_uri, int copy_number)
    : scoring_(data::OpenDatabase(scoring_uri)),
      workspace_(data::OpenWorkspace()),
      gymnast_table_("GLGymnasts" + std::to_string(copy_number)),
      gym_table_("GLGyms" + std::to_string(copy_number)),
      event_tie_break_(std::make_unique<results::TEventTieBreak>()),
      team_tie_break_(std::make_unique<results::TTeamTieBreak>()),
      lookups_(std::make_unique<TableLookups>(*scoring_)),
      gymnast_copy_(gymnast_table_, "meetid, num"),
      gym_copy_(gym_table_, "gymid") {
  event_tie_break_->SetGymnastDatabase(*workspace_);
  event_tie_break_->SetGymnastTable(gymnast_table_);
  team_tie_break_->SetGymnastDatabase(*workspace_, gymnast_table_);
  team_tie_break_->SetDeductionDatabase(*scoring_, "Attend");
}

TnxDM::~TnxDM() = default;

void TnxDM::BeginRequest() {
  lookups_->Invalidate();
}

void TnxDM::RefreshMeet(int meet_id) {
  // The copy is reused only while nobody has committed to the scoring database since it was made.
  const std::string token = scoring_->ChangeToken();
  if (copied_meet_ == meet_id && token == copied_token_) return;
  copied_meet_.reset();
  // Only the rows that changed since the previous copy are written; the copies keep the
  // tables' key order.
  gymnast_copy_.Refresh(*scoring_, "select * from gymnasts where meetid = " + std::to_string(meet_id) + " order by num",
                        *workspace_);
  gym_copy_.Refresh(*scoring_, "select * from gyms order by gymid", *workspace_);
  copied_meet_ = meet_id;
  copied_token_ = token;
}

results::LevelLookup& TnxDM::Levels() { return *lookups_; }

}  // namespace galvora::pool
