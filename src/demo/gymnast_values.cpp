// Gymnasts column values from a demo gymnast row.
#include "demo/gymnast_values.h"

namespace galvora::demo {
namespace {

// Turns a gymnast row into two lists of column names and values, identity and score, which
// write_gymnasts sets on the same insert. Numbered columns get their names from e(), so e(3,
// "Flag") is E3Flag. Fields without a value still add an entry, so the columns are the same for
// each gymnast.
std::string e(int n, std::string_view suffix) { return "E" + std::to_string(n) + std::string(suffix); }

}  // namespace

NamedValues GymnastIdentityValues(const GymnastRow& g) {
  NamedValues v = {
      {"MeetID", Int(g.meet)},
      {"Num", Int(g.num)},
      {"First_Name", Text(g.first_name)},
      {"Last_Name", Text(g.last_name)},
      {"Level", Text(g.level)},
      {"Birthday", Text(g.birthday)},
      {"Session", Text(g.session)},
      {"Gym", Int(g.gym)},
      {"Team1", Text(g.teams[0])},
      {"Team2", Text(g.teams[1])},
      {"Team3", Text(g.teams[2])},
      {"Scratched", Bool(g.scratched)},
      {"Events", Int(g.event)},
      {"USCitizen", Bool(g.citizen)},
      {"Squad", Text(std::string(1, g.squad))},
      {"Order", Int(g.order)},
      {"Country", Text(g.country)},
      {"Flight", Text(std::string(1, g.flight))},
      {"AAFlag", Bool(g.aa_flag)},
  };
  for (int n = 1; n <= 6; ++n) {
    v.emplace_back(e(n, "Flag"), Bool(g.flags[static_cast<size_t>(n - 1)]));
    const auto& order = g.lineup_order[static_cast<size_t>(n - 1)];
    v.emplace_back(e(n, "Order"), order ? Int(*order) : Value());
  }
  return v;
}

NamedValues GymnastScoreValues(const GymnastRow& g, const MeetRow& meet) {
  NamedValues v;
  // Slot 7 has entries like the six apparatus, but its final is written separately as E7AAFinal,
  // which is why the finals loop stops at 6.
  for (int n = 1; n <= 7; ++n) {
    const AttemptEntries& a = g.attempts[static_cast<size_t>(n - 1)];
    const auto& score = g.scores[static_cast<size_t>(n - 1)];
    for (int j = 1; j <= 7; ++j)
      v.emplace_back(e(n, "S" + std::to_string(j)), Hundredths(a.judges[static_cast<size_t>(j - 1)]));
    v.emplace_back(e(n, "Adj"), Hundredths(a.adj));
    v.emplace_back(e(n, "Start"), Hundredths(a.start));
    // Execution is written under method 1 only, since that is the one case where ScoreAttempt
    // splits it out; the bonus also needs the meet to use it. Status depends just on there being a
    // score.
    const bool method1 = score && meet.score_method == 1;
    v.emplace_back(e(n, "BScore"), method1 ? Thousandths(score->execution) : Value());
    v.emplace_back(e(n, "DBonus"), method1 && meet.dbonus ? Thousandths(score->bonus) : Value());
    v.emplace_back(e(n, "Status"), score ? Value(std::string("Scored")) : Value());
  }
  for (int n = 1; n <= 6; ++n) v.emplace_back(e(n, "Final"), Thousandths(g.finals[static_cast<size_t>(n - 1)]));
  v.emplace_back("E7AAFinal", Thousandths(g.aa_final));
  v.emplace_back("AAAdj", Hundredths(g.aa_adj));
  v.emplace_back("AA", Thousandths(g.aa));
  return v;
}

}  // namespace galvora::demo
