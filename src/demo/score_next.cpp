// The live-scoring simulator: scores the next missing routines of the session in progress, and
// starts that session over.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo_meet.h"
#include "demo/demo_tables.h"
#include "demo/gymnast_values.h"
#include "demo/live_order.h"
#include "demo/transaction.h"

namespace galvora::demo {
namespace {

// Rounding matters because a fraction such as 9.2 held as a single reads back as about 9.1999998:
// times 100, a plain cast would give 919, llround gives 920. NULL stays empty, which keeps a
// missing entry apart from a zero.
std::optional<int> scaled(const data::Rows& rows, std::string_view column, int scale) {
  const int col = rows.Index(column);
  if (rows.IsNull(col)) return std::nullopt;
  return static_cast<int>(std::llround(rows.GetDouble(col) * scale));
}

// The settings that scoring needs, read back from the database.
DemoModel load_settings(data::Database& db) {
  // Only the fields assigned here are filled; the others keep the defaults of their row types.
  // Code that works on this model must not count on more.
  DemoModel m;
  for (auto rows = db.Query("select * from Meets"); rows->Next();) {
    MeetRow r;
    r.id = static_cast<int>(rows->GetInt("MeetID"));
    r.judges = static_cast<int>(rows->GetInt("Num_Judges"));
    r.score_method = static_cast<int>(rows->GetInt("ScoreMethod"));
    r.dbonus = rows->GetBool("UseDBonus");
    m.meets.push_back(r);
  }
  for (auto rows = db.Query("select * from Events"); rows->Next();) {
    EventRow r;
    r.id = static_cast<int>(rows->GetInt("EventID"));
    r.num_events = static_cast<int>(rows->GetInt("NumEvents"));
    r.two_score = static_cast<int>(rows->GetInt("TwoScore"));
    r.high_limit = scaled(*rows, "HighScoreLimit", 1000).value_or(0);
    m.events.push_back(r);
  }
  for (auto rows = db.Query("select * from Levels"); rows->Next();) {
    LevelRow r;
    r.event = static_cast<int>(rows->GetInt("EventID"));
    r.level = rows->GetText("Level");
    const std::string ta = rows->GetText("TAMethod");
    // A level without a method falls back to 'B', under which the better attempt counts.
    r.ta_method = ta.empty() ? 'B' : ta[0];
    r.dbonus = rows->GetBool("UseDBonus");
    m.levels.push_back(r);
  }
  for (auto rows = db.Query("select * from DBonus"); rows->Next();) {
    DBonusRow r;
    r.event = static_cast<int>(rows->GetInt("EventID"));
    r.level = rows->GetText("Level");
    // Apparatus n is kept at index n - 1. A NULL becomes 0, and a factor of 0 means no bonus for
    // that apparatus.
    for (int n = 1; n <= 6; ++n) {
      const std::string k = std::to_string(n);
      r.params[static_cast<size_t>(n - 1)] =
          BonusParams{scaled(*rows, "Base" + k, 1000).value_or(0), scaled(*rows, "Factor" + k, 1000).value_or(0),
                      scaled(*rows, "Curve" + k, 1000).value_or(0)};
    }
    m.dbonus.push_back(r);
  }
  // Only the first Host row is used; without one the model's default stands.
  for (auto rows = db.Query("select * from Host"); rows->Next();) {
    m.average_all = rows->GetBool("AverageAll");
    break;
  }
  for (auto rows = db.Query("select * from Sessions"); rows->Next();)
    m.sessions.push_back({static_cast<int>(rows->GetInt("MeetID")), rows->GetText("Session"), "",
                          static_cast<int>(rows->GetInt("RotationID"))});
  for (auto rows = db.Query("select * from Rotations"); rows->Next();) {
    RotationRow r;
    r.id = static_cast<int>(rows->GetInt("RotationID"));
    const int squads = static_cast<int>(rows->GetInt("NumSquads"));
    // The squad texts are kept in column order, Squad1 first, and at most nine are read whatever
    // NumSquads says.
    for (int i = 1; i <= squads && i <= 9; ++i) r.squads.push_back(rows->GetText("Squad" + std::to_string(i)));
    m.rotations.push_back(r);
  }
  return m;
}

// The overload for the per-row path, where the column position is already known.
std::optional<int> scaled(const data::Rows& rows, int col, int scale) {
  if (rows.IsNull(col)) return std::nullopt;
  return static_cast<int>(std::llround(rows.GetDouble(col) * scale));
}

// Positions of the gymnast columns scoring reads, found once per query: looking a column up by
// name on every row of a large meet cost more than reading the rows.
struct GymnastColumns {
  struct Attempt {
    std::array<int, 7> judges{};
    int start = 0, adj = 0;
  };
  int num, level, session, events, squad, order, aa_adj;
  std::array<Attempt, 7> attempts{};

  // The names are built from the numbers: n = 3 and j = 2 give E3S2, stored in
  // attempts[2].judges[1]. The positions hold only for results with the same column list as the
  // query they were taken from.
  explicit GymnastColumns(const data::Rows& rows)
      : num(rows.Index("Num")),
        level(rows.Index("Level")),
        session(rows.Index("Session")),
        events(rows.Index("Events")),
        squad(rows.Index("Squad")),
        order(rows.Index("Order")),
        aa_adj(rows.Index("AAAdj")) {
    for (int n = 1; n <= 7; ++n) {
      Attempt& a = attempts[static_cast<size_t>(n - 1)];
      const std::string e = "E" + std::to_string(n);
      for (int j = 1; j <= 7; ++j) a.judges[static_cast<size_t>(j - 1)] = rows.Index(e + "S" + std::to_string(j));
      a.start = rows.Index(e + "Start");
      a.adj = rows.Index(e + "Adj");
    }
  }
};

// The gymnasts of the live session that still compete, with their entries.
std::vector<GymnastRow> load_gymnasts(data::Database& db) {
  // Both queries share this condition, so the count matches the rows the second one returns unless
  // the table changes in between.
  const std::string competing = "from Gymnasts where MeetID = " + std::to_string(kDemoLiveMeet) +
                                " and Session = " + data::Dialect::Quote(kDemoLiveSession) + " and Scratched = FALSE";
  std::vector<GymnastRow> out;
  // A gymnast's entries are large: room for all of them first, so none is moved again.
  if (auto count = db.Query("select count(*) " + competing); count->Next())
    out.reserve(static_cast<std::size_t>(count->GetInt(0)));
  // The order by Num fixes the order of the vector, and with it how ties in the running order are
  // settled later.
  auto rows = db.Query("select * " + competing + " order by Num");
  std::optional<GymnastColumns> col;
  while (rows->Next()) {
    // The positions are looked up on the first row, so an empty result looks up none.
    if (!col) col.emplace(*rows);
    GymnastRow g;
    g.meet = kDemoLiveMeet;
    g.num = static_cast<int>(rows->GetInt(col->num));
    g.level = rows->GetText(col->level);
    g.session = rows->GetText(col->session);
    g.event = static_cast<int>(rows->GetInt(col->events));
    const std::string squad = rows->GetText(col->squad);
    g.squad = squad.empty() ? 'A' : squad[0];
    g.order = static_cast<int>(rows->GetInt(col->order));
    for (int n = 1; n <= 7; ++n) {
      AttemptEntries& a = g.attempts[static_cast<size_t>(n - 1)];
      const GymnastColumns::Attempt& c = col->attempts[static_cast<size_t>(n - 1)];
      for (int j = 1; j <= 7; ++j)
        a.judges[static_cast<size_t>(j - 1)] = scaled(*rows, c.judges[static_cast<size_t>(j - 1)], 100);
      a.start = scaled(*rows, c.start, 100);
      a.adj = scaled(*rows, c.adj, 100);
    }
    g.aa_adj = scaled(*rows, col->aa_adj, 100);
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<std::string> column_names(const NamedValues& values) {
  std::vector<std::string> names;
  for (const auto& [name, value] : values) names.push_back(name);
  return names;
}

// Returns a reference into the settings, which must outlive it.
const MeetRow& meet_of(const DemoModel& settings, int meet) {
  for (const MeetRow& r : settings.meets)
    if (r.id == meet) return r;
  throw std::runtime_error("The database has no meet " + std::to_string(meet) + ": it is not a demo meet");
}

}  // namespace

// What the scorer remembers between calls. Each entry of `missing` holds an index into `gymnasts`,
// so that vector must not be reordered or shrunk while the queue is in use. `next` only moves
// forward; a fresh read builds a new State instead of rewinding it.
struct LiveScorer::State {
  DemoModel settings;
  std::vector<GymnastRow> gymnasts;
  std::vector<std::pair<RoutineSlot, size_t>> missing;  // in running order
  size_t next = 0;                                      // the first of `missing` not scored yet
  std::unique_ptr<RowUpdater> updater;
  std::string token;  // the change token as the meet was read, or after this scorer's last commit
};

LiveScorer::LiveScorer(data::Database& db) : db_(db) {}

LiveScorer::~LiveScorer() = default;

// Builds the new state aside and installs it at the end, so an exception while reading leaves the
// former state and its older token in place, and the next ScoreNext compares against that token
// again.
void LiveScorer::Load(std::string token) {
  auto state = std::make_unique<State>();
  state->token = std::move(token);
  state->settings = load_settings(db_);
  state->gymnasts = load_gymnasts(db_);
  for (size_t i = 0; i < state->gymnasts.size(); ++i) {
    const GymnastRow& g = state->gymnasts[i];
    const ScoringContext ctx = MakeContext(state->settings, g.meet, g.event, g.level);
    const std::string text = SquadText(state->settings, g.meet, g.session, g.squad);
    // An apparatus counts as missing when its first judge's entry is empty. With four apparatus
    // and entries for 1 and 2, slots 3 and 4 are queued. Attempts numbered above num_events are
    // never queued here.
    for (int n = 1; n <= ctx.event->num_events; ++n)
      if (!g.attempts[static_cast<size_t>(n - 1)].scored())
        state->missing.push_back({RoutineSlot{g.session, RotationOf(text, n), g.order, g.squad, g.num, n}, i});
  }
  // Stable, so slots that RunsBefore ranks as equal keep the order they were added in: by gymnast
  // number, then by apparatus.
  std::stable_sort(state->missing.begin(), state->missing.end(),
                   [](const auto& a, const auto& b) { return RunsBefore(a.first, b.first); });
  if (state_) state->updater = std::move(state_->updater);  // the same columns: its statement is kept
  state_ = std::move(state);
}

// Scores up to `count` routines from the front of the queue and returns how many were written,
// which is fewer than asked for when the queue runs out and 0 when nothing is missing.
int LiveScorer::ScoreNext(int count, std::uint32_t seed) {
  if (count <= 0) return 0;
  // What was read stays valid while only this scorer commits; a commit by anyone else (an
  // operator correcting a score) makes it read the meet again rather than write over it.
  if (std::string token = db_.ChangeToken(); !state_ || token != state_->token) Load(std::move(token));
  State& s = *state_;
  int scored = 0;
  // `next` advances only after the body has finished, so a slot is passed over only once its
  // routine is committed.
  for (; s.next < s.missing.size() && scored < count; ++s.next) {
    const auto& [slot, index] = s.missing[s.next];
    GymnastRow& g = s.gymnasts[index];
    const ScoringContext ctx = MakeContext(s.settings, g.meet, g.event, g.level);
    // Derived from the seed and the gymnast's number alone, so with one seed a gymnast has the
    // same skill, from 0 to 1000, on each apparatus and after a reload.
    g.skill = static_cast<int>(MixSeed(seed ^ 0x51C11u, static_cast<std::uint32_t>(g.num)) % 1001);
    // Multiplying by 8 leaves room for apparatus 1 to 7: gymnast 12 on apparatus 3 gives 99, on
    // apparatus 4 gives 100, and gymnast 13 starts at 105. The stream therefore doesn't depend on
    // how many routines one call scores.
    Rng rng(MixSeed(seed, static_cast<std::uint32_t>(g.num * 8 + slot.apparatus)));
    GenerateRoutine(g, slot.apparatus, ctx, rng);
    // Must follow GenerateRoutine, as the scores are worked out from the entries it puts into the
    // gymnast.
    ScoreGymnast(g, ctx);
    const NamedValues values = GymnastScoreValues(g, *ctx.meet);
    // The statement is built once from the first gymnast's column names and reused, even across
    // reloads. GymnastScoreValues must therefore give the same columns in the same order for each
    // gymnast.
    if (!s.updater) s.updater = std::make_unique<RowUpdater>(db_, "Gymnasts", column_names(values),
                                                            std::vector<std::string>{"MeetID", "Num"});
    try {
      // One transaction per routine: when a later one fails, the routines before it stay
      // committed. Leaving the block without commit rolls back.
      Transaction transaction(db_);
      s.updater->update(values, {{"MeetID", Int(g.meet)}, {"Num", Int(g.num)}});
      transaction.commit();
    } catch (...) {
      // This destroys the State that `s`, `g` and `slot` refer to, so nothing may touch them
      // before the rethrow.
      state_.reset();  // the gymnast in memory holds a routine the database may lack: read afresh
      throw;
    }
    ++scored;
  }
  // Taking the token again keeps this scorer's own commits from looking like somebody else's on
  // the next call, which would force a needless reload.
  if (scored > 0) s.token = db_.ChangeToken();
  return scored;
}

int LiveScorer::Restart() {
  state_.reset();  // its own commit does not change the token it compares: read afresh
  return RestartLiveSession(db_);
}

// The scorer lives for this call only, so the session is read from the database each time. Callers
// that score repeatedly save that by keeping a LiveScorer.
int ScoreNextRoutines(data::Database& db, int count, std::uint32_t seed) {
  LiveScorer scorer(db);
  return scorer.ScoreNext(count, seed);
}

// Builds a label from what is found: with both names, session S ("Evening") of "Cup"; without a
// description the bracket is dropped, and without a meet name the meet's number stands in.
std::string LiveSessionName(data::Database& db) {
  std::string name = "session " + std::string(kDemoLiveSession);
  const std::string meet = std::to_string(kDemoLiveMeet);
  if (auto rows = db.Query("select " + data::Dialect::Ident("Desc") + " from Sessions where MeetID = " + meet +
                           " and Session = " + data::Dialect::Quote(kDemoLiveSession));
      rows->Next() && !rows->IsNull(0))
    name += " (\"" + rows->GetText(0) + "\")";
  if (auto rows = db.Query("select Name from Meets where MeetID = " + meet); rows->Next() && !rows->IsNull(0))
    return name + " of \"" + rows->GetText(0) + "\"";
  return name + " of meet " + meet;
}

// Clears the scores of the gymnasts who still compete and returns the number of routines they have
// to perform, whether or not these were scored before: 20 gymnasts on four apparatus give 80.
int RestartLiveSession(data::Database& db) {
  const DemoModel settings = load_settings(db);
  std::vector<GymnastRow> gymnasts = load_gymnasts(db);
  if (gymnasts.empty()) return 0;
  // Looked up before the transaction starts, so a missing meet throws with nothing written.
  const MeetRow& meet = meet_of(settings, kDemoLiveMeet);
  std::unique_ptr<RowUpdater> updater;
  int routines = 0;
  // A single transaction covers all gymnasts: a failure on one restores the whole session rather
  // than leaving it half cleared.
  Transaction transaction(db);
  for (GymnastRow& g : gymnasts) {
    const ScoringContext ctx = MakeContext(settings, g.meet, g.event, g.level);
    // Empties judges' entries, start values and adjustments of all seven attempts. ScoreGymnast
    // must run afterwards, so that the stored results follow from the empty entries and not from
    // the old ones.
    g.attempts = {};
    ScoreGymnast(g, ctx);
    routines += ctx.event->num_events;
    const NamedValues values = GymnastScoreValues(g, meet);
    if (!updater)
      updater = std::make_unique<RowUpdater>(db, "Gymnasts", column_names(values),
                                             std::vector<std::string>{"MeetID", "Num"});
    updater->update(values, {{"MeetID", Int(g.meet)}, {"Num", Int(g.num)}});
  }
  transaction.commit();
  return routines;
}

}  // namespace galvora::demo
