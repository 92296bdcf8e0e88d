// The demo meet: what it contains, that its finals follow from its judges' entries, that
// both backends get the same rows, and that the live simulator fills the session in progress
// consistently and starts it over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "data/database.h"
#include "demo/demo_meet.h"
#include "demo/routine_score.h"
#include "data/version.h"
#include "support/test_db.h"

namespace galvora::demo {
namespace {

using data::Database;
using data::Rows;

// The process id in the folder name keeps test processes running at the same time apart. A file
// left by an earlier process with the same id is removed, so the caller starts without old tables.
std::string temp_sqlite_file(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("galvora-demotest-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / (name + ".sqlite");
  std::filesystem::remove(path);
  return path.string();
}

// The static counter gives each SQLite database of this process its own file name, so two demos
// can be open together. A backend name other than "sqlite" takes the PostgreSQL branch, where the
// support code creates the database before it is opened.
std::unique_ptr<Database> new_database(const std::string& backend) {
  static int n = 0;
  if (backend == "sqlite")
    return data::OpenDatabase(temp_sqlite_file("demo" + std::to_string(n++)), {.read_only = false, .create = true});
  return data::OpenDatabase(testing::create_pg_database("demotest"), {.read_only = false});
}

// The options are passed straight to WriteDemoMeet, and the database comes back open and writable.
// The live tests use this to get a demo of their own that they may change.
std::unique_ptr<Database> new_demo(const std::string& backend, DemoOptions options = {}) {
  auto db = new_database(backend);
  WriteDemoMeet(*db, options);
  return db;
}

// One shared demo (300 gymnasts, seed 1) per backend for the read-only checks.
Database& shared_demo(const std::string& backend) {
  // The map lives until the process ends, so the demo is written on the first request per backend
  // and then reused. A test that wrote to it would change what later tests see.
  static std::map<std::string, std::unique_ptr<Database>> demos;
  auto& db = demos[backend];
  if (!db) db = new_demo(backend);
  return *db;
}

// Reads the first column of the first row, so the query must yield one number. A missing row is
// reported with the SQL text.
std::int64_t count(Database& db, const std::string& sql) {
  auto rows = db.Query(sql);
  EXPECT_TRUE(rows->Next()) << sql;
  return rows->GetInt(0);
}

// Scores are compared as whole thousandths, because sums of doubles such as 9.1 + 8.95 need not be
// exact. Rounding to nearest turns a stored 9.5249999 into 9525 where a plain cast would give
// 9524.
int th(double v) { return static_cast<int>(std::llround(v * 1000)); }

// e(7, "S1") gives "E7S1". Other checks ask for the same columns in lower case, so both spellings
// must find the column.
std::string e(int n, const char* suffix) { return "E" + std::to_string(n) + suffix; }

// A score rounded to four decimals and cut to three.
double trunc_round(double x) { return std::floor(std::round(x * 10000) / 10) / 1000; }

// An independent panel score for methods 0 and 2 with at most five judges (drop the
// highest and lowest of more than three, average, cut; method 2 held at the limit).
double reference_panel(const Rows& r, int n, int judges, int method, double limit) {
  // The values collected here are scores, not raw entries: for method 2 each deduction is first
  // taken from the start value.
  std::vector<double> values;
  bool any_nonzero = false;
  const double start = r.GetDouble(e(n, "Start"));
  for (int j = 1; j <= judges; ++j) {
    const std::string col = e(n, "S") + std::to_string(j);
    // An empty judge slot is skipped rather than counted as 0, so the average divides by the
    // number of entries present.
    if (r.IsNull(col)) continue;
    const double entry = r.GetDouble(col);
    any_nonzero = any_nonzero || entry != 0;
    values.push_back(method == 2 ? start - entry : entry);
  }
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) sum += v;
  // A single score is used as it is, without rounding or cutting. For two or three values the
  // plain average stands, e.g. 9.0, 8.8 and 8.7 give 8.8333 and so 8.833.
  double score = values.size() == 1 ? sum : trunc_round(sum / static_cast<double>(values.size()));
  // After sorting, the extremes are at the two ends, and one value is dropped at each end even
  // when it occurs more than once: 9.0, 8.0, 8.0, 8.0 leaves 8.0 and 8.0.
  if (values.size() > 3) score = trunc_round((sum - values.front() - values.back()) / static_cast<double>(values.size() - 2));
  // With start 10.2 and limit 10, deductions 0.1, 0, 0 average 10.166. That reaches the limit, but
  // a judge did deduct, so the score becomes 9.95. With no deduction at all it is exactly 10.
  if (method == 2 && start > limit && score >= limit) score = any_nonzero ? limit - 0.05 : limit;
  return score;
}

// What check_scores needs to know of an event: how many apparatus it has, the number of the
// apparatus with two attempts, and the score limit in points.
struct EventInfo {
  int num_events = 0;
  int two_score = 0;
  double limit = 0;
};

// Read once into a map, so the check of some hundred gymnast rows needs no further query per row.
std::map<int, EventInfo> events_of(Database& db) {
  std::map<int, EventInfo> out;
  for (auto r = db.Query("select * from events"); r->Next();)
    out[static_cast<int>(r->GetInt("eventid"))] = {static_cast<int>(r->GetInt("numevents")),
                                                    static_cast<int>(r->GetInt("twoscore")),
                                                    r->GetDouble("highscorelimit")};
  return out;
}

// The key joins event and level, as in "1/JR", because the rule is looked up by both. The value is
// the first character of the text; check_scores tells 'A' from anything else.
std::map<std::string, char> ta_methods(Database& db) {
  std::map<std::string, char> out;
  for (auto r = db.Query("select * from levels"); r->Next();)
    out[std::to_string(r->GetInt("eventid")) + "/" + r->GetText("level")] = r->GetText("tamethod")[0];
  return out;
}

// Checks every gymnast row of the database: finals from entries (methods 0 and 2), the parts
// of method-1 finals, E7AAFinal by the level's two-attempt rule, AA as the sum of what is
// scored. Returns the number of routines checked.
int check_scores(Database& db) {
  // The three lookups are read before the gymnasts and used through at(), so a gymnast whose meet,
  // event or level does not exist ends the test with an exception instead of being passed over.
  const auto events = events_of(db);
  const auto ta = ta_methods(db);
  std::map<int, std::pair<int, int>> meets;  // id -> judges, method
  for (auto r = db.Query("select * from meets"); r->Next();)
    meets[static_cast<int>(r->GetInt("meetid"))] = {static_cast<int>(r->GetInt("num_judges")),
                                                     static_cast<int>(r->GetInt("scoremethod"))};
  int routines = 0;
  for (auto r = db.Query("select * from gymnasts order by meetid, num"); r->Next();) {
    const int meet = static_cast<int>(r->GetInt("meetid"));
    const auto [judges, method] = meets.at(meet);
    const EventInfo& ev = events.at(static_cast<int>(r->GetInt("events")));
    const char rule = ta.at(std::to_string(r->GetInt("events")) + "/" + r->GetText("level"));
    SCOPED_TRACE("meet " + std::to_string(meet) + " num " + std::to_string(r->GetInt("num")));
    // A scratched gymnast must have no all-around and no first final, not even zeros. The row adds
    // nothing to the routine count.
    if (r->GetBool("scratched")) {
      EXPECT_TRUE(r->IsNull("aa"));
      EXPECT_TRUE(r->IsNull("e1final"));
      continue;
    }
    // The total of attempt k (1..7) from its stored entries, thousandths.
    auto total = [&](int k) {
      const int adj = th(r->GetDouble(e(k, "Adj")));
      if (method == 1) {
        // D + E + bonus + adjustment, with E an average of 10 - deduction of the panel,
        // possibly drawn towards the two reference judges.
        double lo = 10, hi = 0;
        // The exact reference-judge rule is not recomputed here; the stored execution score only
        // has to lie between the lowest and highest judge. For deductions from 0.3 to 0.5 that is
        // 9.5 to 9.7. All seven slots are read, which fits the seven judges of the method-1 meet.
        for (int j = 1; j <= 7; ++j) {
          const double v = 10 - r->GetDouble(e(k, "S") + std::to_string(j));
          lo = std::min(lo, v);
          hi = std::max(hi, v);
        }
        const double execution = r->GetDouble(e(k, "BScore"));
        // The margin of a thousandth allows for the cutting of the average to three decimals.
        EXPECT_GE(execution, lo - 0.001);
        EXPECT_LE(execution, hi + 0.001);
        // Each part is turned into thousandths before adding, so the sum is exact integer
        // arithmetic.
        return th(r->GetDouble(e(k, "Start"))) + th(execution) + th(r->GetDouble(e(k, "DBonus"))) + adj;
      }
      // The adjustment is added after the panel score has been held at the limit, so the limit
      // does not apply to it.
      return th(reference_panel(*r, k, judges, method, ev.limit)) + adj;
    };
    // The all-around starts from its own adjustment and then grows by one counted score per scored
    // apparatus.
    int aa = th(r->GetDouble("aaadj"));
    for (int n = 1; n <= 6; ++n) {
      // The first judge's entry marks an apparatus as scored. Attempt 7 is not visited by this
      // loop: it is the second attempt on the two_score apparatus and is handled there.
      const bool scored = !r->IsNull(e(n, "S1"));
      if (n > ev.num_events || !scored) {
        EXPECT_TRUE(r->IsNull(e(n, "Final"))) << n;
        EXPECT_TRUE(r->IsNull(e(n, "Start"))) << n;
        EXPECT_TRUE(r->IsNull(e(n, "Status"))) << n;
        // E7AAFinal belongs to the two-attempt apparatus, so it has to be empty as long as that
        // apparatus has no first attempt.
        if (n == ev.two_score) {
          EXPECT_TRUE(r->IsNull("e7aafinal"));
        }
        continue;
      }
      // Two attempts on one apparatus count as one routine.
      ++routines;
      const int first = total(n);
      if (n != ev.two_score) {
        EXPECT_EQ(th(r->GetDouble(e(n, "Final"))), first) << "apparatus " << n;
        aa += first;
        continue;
      }
      // Two results are kept apart: final is the apparatus score, counted is what enters the
      // all-around. With a single attempt both equal it.
      int final = first, counted = first;
      if (!r->IsNull("e7s1")) {
        const int second = total(7);
        // Rule A averages the attempts for the apparatus but counts the first for the all-around:
        // 14233 and 14100 give final 14166, the half thousandth being cut by integer division, and
        // counted 14233. Otherwise the better attempt serves for both.
        if (rule == 'A') {
          final = (first + second) / 2;
        } else {
          final = counted = std::max(first, second);
        }
      }
      EXPECT_EQ(th(r->GetDouble(e(n, "Final"))), final) << "two-attempt apparatus " << n;
      EXPECT_EQ(th(r->GetDouble("e7aafinal")), counted);
      aa += counted;
    }
    // Holds for a session under way too: apparatus without a score add nothing, so the stored
    // all-around must be the running total.
    EXPECT_EQ(th(r->GetDouble("aa")), aa);
  }
  return routines;
}

// The routines of a session of meet 2 (the session in progress by default) not scored yet.
std::int64_t missing_routines(Database& db, const std::string& session = std::string(kDemoLiveSession)) {
  std::int64_t missing = 0;
  // Each apparatus has its own column, so there is one query per number. The join with events
  // keeps apparatus 5 and 6 of a four-apparatus event from counting as missing.
  for (int n = 1; n <= 6; ++n)
    missing += count(db, "select count(*) from gymnasts g, events v where g.events = v.eventid and g.meetid = 2 "
                         "and g.scratched = FALSE and g.session = '" + session + "' and v.numevents >= " +
                         std::to_string(n) + " and g.e" + std::to_string(n) + "s1 is null");
  return missing;
}

// Runs its tests once per backend name on the shared demo, so the tests in this class must only
// read.
class DemoMeetTest : public ::testing::TestWithParam<std::string> {
 protected:
  Database& db() { return shared_demo(GetParam()); }
};

TEST_P(DemoMeetTest, HoldsTheThreeMeetsAndTheirSettings) {
  Database& d = db();
  EXPECT_EQ(data::ReadDatabaseVersion(d), data::kExpectedDatabaseVersion);
  // The 660 gymnasts are 2 * 300 for the two days that share their competitors, plus 60 for meet
  // 3.
  const std::vector<std::pair<std::string, std::int64_t>> counts = {
      {"meets", 3},  {"events", 2},   {"levels", 17},   {"sessions", 8}, {"rotations", 3},
      {"gymnasts", 660}, {"gyms", 27}, {"attend", 42},  {"host", 1},     {"dbversion", 1},
      {"dbonus", 3}, {"sessagegrp", 12}};
  for (const auto& [table, expected] : counts) EXPECT_EQ(count(d, "select count(*) from " + table), expected) << table;
  EXPECT_GT(count(d, "select count(*) from agegrp where use_dates = TRUE"), 0);
  EXPECT_GT(count(d, "select count(*) from agegrp where use_dates = FALSE"), 0);
  EXPECT_EQ(count(d, "select count(*) from agedate where eventid = 2 and \"level\" = '5' and meetid = 1"), 0);

  auto meet = d.Query("select * from meets order by meetid");
  // Listed in order of meet id. The three meets use three different score methods, which takes
  // check_scores through each of its branches.
  const int methods[] = {0, 2, 1};
  const int judges[] = {4, 5, 7};
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(meet->Next());
    EXPECT_EQ(meet->GetInt("scoremethod"), methods[i]);
    EXPECT_EQ(meet->GetInt("num_judges"), judges[i]);
    EXPECT_EQ(meet->GetBool("internationalstyle"), i == 2);
    EXPECT_EQ(meet->GetBool("usedbonus"), i == 2);
  }
  auto host = d.Query("select * from host");
  ASSERT_TRUE(host->Next());
  EXPECT_EQ(host->GetInt("lastmeet"), 1);
  EXPECT_EQ(host->GetText("tiebreak"), "1");
  EXPECT_FALSE(host->GetBool("averageall"));
}

// The lower bound keeps the test from passing on an empty or mostly unscored demo, where the loop
// would have nothing to compare.
TEST_P(DemoMeetTest, FinalsAndAllAroundFollowFromTheEntries) {
  EXPECT_GT(check_scores(db()), 2000);
}

TEST_P(DemoMeetTest, ExercisesEveryFeatureThePagesUse) {
  Database& d = db();
  // The two days share their competitors.
  EXPECT_EQ(count(d, "select count(*) from gymnasts g1, gymnasts g2 where g1.meetid = 1 and g2.meetid = 2 "
                     "and g1.num = g2.num and g1.last_name = g2.last_name"),
            300);
  // Day 2 is in progress: its morning session is complete, about half of the afternoon
  // session's routines are missing, and the men's evening session has not begun.
  const std::map<std::string, std::pair<double, double>> missing_share = {
      {"1", {0, 0}}, {"2", {0.45, 0.55}}, {"3", {1, 1}}};
  for (const auto& [session, range] : missing_share) {
    const std::string of_session = "from gymnasts where meetid = 2 and scratched = FALSE and session = '" + session + "'";
    // Counts the routines the session should have in the end, four per gymnast in event 1 and six
    // otherwise. missing_routines leaves out scratched gymnasts as well, so the two numbers can be
    // divided.
    const auto routines = count(d, "select sum(case when events = 1 then 4 else 6 end) " + of_session);
    // Stops here when the session has no routines, since the share below would divide by zero.
    ASSERT_GT(routines, 0) << session;
    const double share = static_cast<double>(missing_routines(d, session)) / static_cast<double>(routines);
    EXPECT_GE(share, range.first) << "session " << session;
    EXPECT_LE(share, range.second) << "session " << session;
  }
  // Outside meet 2 the number of gymnasts with a first score must equal the number not scratched:
  // those meets are finished.
  EXPECT_EQ(count(d, "select count(*) from gymnasts where e1s1 is not null and meetid <> 2"),
            count(d, "select count(*) from gymnasts where scratched = FALSE and meetid <> 2"));

  // Second attempts, scratched gymnasts, foreign athletes, method-1 parts and the bonus.
  for (int meet : {1, 3}) {
    const std::string m = std::to_string(meet);
    EXPECT_GT(count(d, "select count(*) from gymnasts where e7s1 is not null and meetid = " + m), 0) << m;
    EXPECT_GT(count(d, "select count(*) from gymnasts where scratched = TRUE and meetid = " + m), 0) << m;
    EXPECT_GT(count(d, "select count(*) from gymnasts where uscitizen = FALSE and meetid = " + m), 0) << m;
  }
  EXPECT_GT(count(d, "select count(*) from gymnasts where scratched = TRUE and meetid = 2"),
            count(d, "select count(*) from gymnasts where scratched = TRUE and meetid = 1"));
  // Rules out NULL in the method-1 parts first. The later check for SR gymnasts uses <> 0, which
  // does not match a NULL.
  EXPECT_EQ(count(d, "select count(*) from gymnasts where meetid = 3 and scratched = FALSE and "
                     "(e1start is null or e1bscore is null or e1dbonus is null)"),
            0);
  EXPECT_GT(count(d, "select count(*) from gymnasts where meetid = 3 and e1dbonus > 0 and \"level\" = 'JR'"), 0);
  EXPECT_EQ(count(d, "select count(*) from gymnasts where meetid = 3 and e1dbonus <> 0 and \"level\" = 'SR'"), 0);
  EXPECT_GT(count(d, "select count(*) from gymnasts where meetid = 3 and e1s7 is not null"), 0);
  EXPECT_EQ(count(d, "select count(*) from gymnasts where meetid = 1 and (e1start is not null or e1bscore is not null)"), 0);
  // The limit branch of the panel rule applies only to starts above the limit, so meet 2 needs
  // some high start values for the score check to reach it.
  EXPECT_GT(count(d, "select count(*) from gymnasts where meetid = 2 and e1start > 10"), 0);

  // Exact ties on an apparatus and on the all-around.
  EXPECT_GT(count(d, "select count(*) from (select aa from gymnasts where meetid = 1 and scratched = FALSE "
                     "group by aa having count(*) > 1) t"),
            0);
  // Scratched rows are excluded because their empty finals would form a group of their own and
  // pass for a tie. Keeping to event 1 compares scores of the same apparatus.
  EXPECT_GT(count(d, "select count(*) from (select e2final from gymnasts where meetid = 3 and scratched = FALSE "
                     "and events = 1 group by e2final having count(*) > 1) t"),
            0);

  // NCAA line-ups: exhibition routines are in the line-up without the flag.
  EXPECT_GT(count(d, "select count(*) from gymnasts where e2flag = FALSE and e2order is not null"), 0);
  EXPECT_EQ(count(d, "select count(*) from gymnasts where e2flag = TRUE and e2order is null"), 0);
  EXPECT_GT(count(d, "select count(*) from gymnasts where aaflag = FALSE"), 0);

  // Teams, neutral deductions, names that need care.
  EXPECT_GT(count(d, "select count(*) from gymnasts where team1 is not null and team2 is not null"), 0);
  // A third team must be rare: fewer than one gymnast in ten has one.
  EXPECT_GT(count(d, "select count(*) from gymnasts where team3 is null"),
            9 * count(d, "select count(*) from gymnasts where team3 is not null"));
  EXPECT_GT(count(d, "select count(*) from attend where teamnd is null"), 0);
  EXPECT_GT(count(d, "select count(*) from attend where teamnd = 0.5"), 0);
  // Doubled quotes inside an SQL string stand for one, so the name searched for is O'Brien's. The
  // column name contains a blank and has to be quoted.
  EXPECT_EQ(count(d, "select count(*) from gyms where \"short name\" = 'O''Brien''s'"), 1);
  EXPECT_GT(count(d, "select count(*) from gyms where \"official name\" like '%&%'"), 0);
  for (const char* name : {"Zoë", "Łucja", "Søren"})
    EXPECT_GT(count(d, std::string("select count(*) from gymnasts where first_name = '") + name + "'"), 0) << name;
  // The extra 1 is the blank between the names, so this asks for a full name of at least 30
  // characters.
  EXPECT_GT(count(d, "select count(*) from gymnasts where length(first_name) + length(last_name) + 1 > 29"), 0);
}

TEST_P(DemoMeetTest, RotationPlansMatchTheSquads) {
  Database& d = db();
  std::map<int, std::vector<std::string>> plans;
  for (auto r = d.Query("select * from rotations"); r->Next();) {
    // A plan is one text per squad. The position in the text is the rotation and the digit there
    // is the apparatus; a blank is a rotation without one.
    auto& squads = plans[static_cast<int>(r->GetInt("rotationid"))];
    for (int i = 1; i <= r->GetInt("numsquads"); ++i) squads.push_back(r->GetText("squad" + std::to_string(i)));
  }
  for (const auto& [id, squads] : plans)
    for (size_t k = 0; k < 9; ++k) {
      std::set<char> apparatus;
      // Within one rotation no two squads may be on the same apparatus. Blanks are skipped, since
      // several squads may rest together, and shorter texts simply end earlier.
      for (const auto& text : squads)
        if (k < text.size() && text[k] != ' ') {
          EXPECT_TRUE(apparatus.insert(text[k]).second) << "plan " << id;
        }
    }
  // The third squad of plan 1 starts on apparatus 3 and 4, rests in the third rotation, and goes
  // on with 1 and 2.
  EXPECT_EQ(plans[1][2], "34 12");
  // Every gymnast's squad exists in the plan of the gymnast's session, in both flights.
  for (auto r = d.Query("select g.squad, g.flight, r.numsquads from gymnasts g, sessions s, rotations r "
                        "where s.meetid = g.meetid and s.session = g.session and r.rotationid = s.rotationid");
       r->Next();) {
    const char squad = r->GetText("squad")[0];
    // Squad letters count from A, so 'C' is index 2 and needs a plan with at least three squads.
    EXPECT_LT(squad - 'A', r->GetInt("numsquads"));
    EXPECT_TRUE(r->GetText("flight") == "A" || r->GetText("flight") == "B");
  }
  EXPECT_EQ(count(d, "select count(distinct flight) from gymnasts where meetid = 1 and session = '2'"), 2);
}

INSTANTIATE_TEST_SUITE_P(Backends, DemoMeetTest, ::testing::Values("sqlite", "postgresql"));

// Puts selected columns of all gymnasts into one string. The fixed order makes two databases
// comparable, and nine significant digits keep the three decimals of a score while hiding
// differences in the last bits of a double. The name is added outside the buffer, so its length
// does not matter.
std::string fingerprint(Database& db) {
  std::string out;
  char line[200];
  for (auto r = db.Query("select meetid, num, first_name, aa, e1final, e4final, e7aafinal, e1s1 from gymnasts "
                         "order by meetid, num");
       r->Next();) {
    std::snprintf(line, sizeof line, "%d/%d/%.9g/%.9g/%.9g/%.9g/%.9g|", static_cast<int>(r->GetInt(0)),
                  static_cast<int>(r->GetInt(1)), r->GetDouble(3), r->GetDouble(4), r->GetDouble(5),
                  r->GetDouble(6), r->GetDouble(7));
    out += r->GetText(2) + line;
  }
  return out;
}

TEST(DemoMeet, TheSameSeedGivesTheSameRowsOnBothBackends) {
  const std::string sqlite = fingerprint(shared_demo("sqlite"));
  EXPECT_EQ(sqlite, fingerprint(shared_demo("postgresql")));
  // A second SQLite demo, written after others in the same process, must still be equal: the
  // generator may not carry random state from one call to the next.
  EXPECT_EQ(sqlite, fingerprint(*new_demo("sqlite")));
  // The number of gymnasts stays 300, so a difference can come only from the seed.
  EXPECT_NE(sqlite, fingerprint(*new_demo("sqlite", {.gymnasts = 300, .seed = 2})));
}

TEST(DemoMeet, SqliteFileUsesWriteAheadLoggingAndCarriesTheDemoVersion) {
  auto rows = shared_demo("sqlite").Query("PRAGMA journal_mode");
  ASSERT_TRUE(rows->Next());
  EXPECT_EQ(rows->GetText(0), "wal");
  EXPECT_EQ(ReadDemoVersion(shared_demo("sqlite")), kDemoVersion);
  // A database without a demo reports version 0 instead of failing.
  EXPECT_EQ(ReadDemoVersion(*new_database("sqlite")), 0);
}

TEST(DemoMeet, BadOptionsWriteNothing) {
  auto db = new_database("sqlite");
  EXPECT_THROW(WriteDemoMeet(*db, {.gymnasts = 10}), std::invalid_argument);
  // No table at all may exist, which shows that the options are checked before the schema is
  // created.
  EXPECT_EQ(count(*db, "select count(*) from sqlite_master"), 0);
  // An existing schema is refused and left as it was.
  WriteDemoMeet(*db, {.gymnasts = 50});
  EXPECT_THROW(WriteDemoMeet(*db, {.gymnasts = 50}), data::DbError);
  // 2 * 50 for the two days plus 24 for meet 3 makes 124, the rows of the first write; the refused
  // second write added none.
  EXPECT_EQ(count(*db, "select count(*) from gymnasts"), 2 * 50 + 24);
}

// Holds no shared database, because these tests write scores: each creates its own demo.
class LiveScoringTest : public ::testing::TestWithParam<std::string> {};

// Meet 2's scored routines come first in running order (session, rotation of the
// apparatus in the squad's plan, position in the squad, squad): nothing scored follows a
// missing routine.
void expect_scored_prefix(Database& db) {
  // The squad letter is derived from the column number, squad1 being 'A', to match the letter
  // stored with a gymnast.
  std::map<std::pair<std::string, char>, std::string> plan;  // (session, squad) -> rotation text
  for (auto r = db.Query("select s.session, r.* from sessions s, rotations r where s.meetid = 2 and "
                         "r.rotationid = s.rotationid");
       r->Next();)
    for (int i = 1; i <= r->GetInt("numsquads"); ++i)
      plan[{r->GetText("session"), static_cast<char>('A' + i - 1)}] = r->GetText("squad" + std::to_string(i));
  // Each slot is one routine with its place in the running order and whether it is scored. Tuples
  // compare from left to right, so the order of the fields is the order of the meet.
  std::vector<std::pair<std::tuple<std::string, size_t, std::int64_t, std::string, std::int64_t, int>, bool>> slots;
  for (auto r = db.Query("select g.*, v.numevents from gymnasts g, events v where g.meetid = 2 and "
                         "g.scratched = FALSE and v.eventid = g.events");
       r->Next();) {
    const std::string squad = r->GetText("squad");
    const std::string text = plan.at({r->GetText("session"), squad[0]});
    for (int n = 1; n <= r->GetInt("numevents"); ++n) {
      // The position of the apparatus digit in the squad's text is its rotation: in "34 12",
      // apparatus 1 is found at index 3. An apparatus missing from the plan would have no place in
      // the order and ends the check.
      const size_t rotation = text.find(static_cast<char>('0' + n));
      ASSERT_NE(rotation, std::string::npos);
      slots.push_back({{r->GetText("session"), rotation, r->GetInt("order"), squad, r->GetInt("num"), n},
                       !r->IsNull(e(n, "S1"))});
    }
  }
  // Number and apparatus make the keys distinct, so the scored flag does not influence the order.
  std::sort(slots.begin(), slots.end());
  const auto first_missing = std::find_if(slots.begin(), slots.end(), [](const auto& s) { return !s.second; });
  // When nothing is missing the range is empty and the check holds.
  EXPECT_TRUE(std::none_of(first_missing, slots.end(), [](const auto& s) { return s.second; }));
}

TEST_P(LiveScoringTest, ScoresTheSessionInRunningOrderUntilItIsCompleteThenStartsItOver) {
  auto db = new_demo(GetParam(), {.gymnasts = 100, .seed = 5});
  const auto missing = missing_routines(*db);
  const auto evening = missing_routines(*db, "3");
  // Enough routines must be open for the first step of 12 to leave some for the second.
  ASSERT_GT(missing, 20);
  expect_scored_prefix(*db);
  EXPECT_EQ(ScoreNextRoutines(*db, 12, 9), 12);
  EXPECT_EQ(missing_routines(*db), missing - 12);
  expect_scored_prefix(*db);
  check_scores(*db);
  // Asking for more than is left scores the rest and returns the number really scored.
  EXPECT_EQ(ScoreNextRoutines(*db, 100000, 9), missing - 12);
  EXPECT_EQ(missing_routines(*db), 0);
  // A complete session returns 0 rather than beginning again; starting over takes an explicit
  // call.
  EXPECT_EQ(ScoreNextRoutines(*db, 5, 9), 0);
  EXPECT_EQ(ScoreNextRoutines(*db, 0, 9), 0);
  EXPECT_GT(check_scores(*db), 0);
  EXPECT_EQ(count(*db, "select count(*) from gymnasts where meetid = 2 and session = '2' and scratched = FALSE "
                       "and e1start is null"),
            0);
  EXPECT_EQ(missing_routines(*db, "3"), evening) << "only the session in progress is scored";

  // Starting over clears every score of the session, the all-around included, and nothing else.
  const std::string others = "select count(*) from gymnasts where e1s1 is not null and not (meetid = 2 and session = '2')";
  const auto scored_elsewhere = count(*db, others);
  const int routines = RestartLiveSession(*db);
  EXPECT_EQ(missing_routines(*db), routines);
  // Session 2 has gymnasts with four apparatus each, so four routines per gymnast not scratched
  // are open again.
  EXPECT_EQ(routines, count(*db, "select count(*) * 4 from gymnasts where meetid = 2 and session = '2' and "
                                 "scratched = FALSE"));
  // The all-around may be 0 or empty after the restart, while finals, second attempts and status
  // must be empty. Scratched rows are included, since their scores are empty anyway.
  EXPECT_EQ(count(*db, "select count(*) from gymnasts where meetid = 2 and session = '2' and (aa <> 0 or "
                       "e1final is not null or e7s1 is not null or e7aafinal is not null or e4status is not null)"),
            0);
  EXPECT_EQ(count(*db, others), scored_elsewhere);
  expect_scored_prefix(*db);
  // Scoring works again right after the restart, and the prefix check that follows shows that it
  // began with the first routine.
  EXPECT_EQ(ScoreNextRoutines(*db, 3, 11), 3);
  EXPECT_EQ(missing_routines(*db), routines - 3);
  expect_scored_prefix(*db);
  check_scores(*db);
}

TEST_P(LiveScoringTest, AKeptScorerStartsOverWhenToldTo) {
  auto db = new_demo(GetParam(), {.gymnasts = 50, .seed = 3});
  // One LiveScorer object is used throughout, so Restart has to reset the object's own progress as
  // well as the rows. Otherwise the call after it would find nothing left to score.
  LiveScorer scorer(*db);
  ASSERT_GT(scorer.ScoreNext(100000, 1), 0);
  EXPECT_EQ(scorer.ScoreNext(1, 2), 0);
  const int routines = scorer.Restart();
  ASSERT_GT(routines, 0);
  EXPECT_EQ(scorer.ScoreNext(100000, 3), routines) << "the whole session, from its first routine";
  expect_scored_prefix(*db);
  check_scores(*db);
}

// Every value of meet 2's gymnasts, row by row.
std::string meet_rows(Database& db) {
  // Writing NULL as a word keeps an empty field apart from an empty text. Both databases compared
  // with this use the same backend, so their number formats agree.
  std::string out;
  auto r = db.Query("select * from gymnasts where meetid = 2 order by num");
  while (r->Next()) {
    for (int c = 0; c < r->ColumnCount(); ++c) out += (r->IsNull(c) ? std::string("NULL") : r->GetText(c)) + "|";
    out += "\n";
  }
  return out;
}

TEST_P(LiveScoringTest, AScorerKeptBetweenCallsWritesWhatFreshCallsWriteAndSeesOtherWriters) {
  // The same demo twice: one scored by a kept scorer with another writer in between, the other
  // by a fresh call per step.
  const DemoOptions options{.gymnasts = 100, .seed = 5};
  // The address is kept here instead of calling new_database, because a second connection must
  // open the same database later.
  const std::string uri = GetParam() == "sqlite" ? temp_sqlite_file("kept-scorer") : testing::create_pg_database("demotest");
  auto db = data::OpenDatabase(uri, {.read_only = false, .create = GetParam() == "sqlite"});
  WriteDemoMeet(*db, options);
  auto other = data::OpenDatabase(uri, {.read_only = false});
  auto reference = new_demo(GetParam(), options);
  const auto missing = missing_routines(*db);

  LiveScorer scorer(*db);
  std::uint32_t seed = 9;
  // Both databases get one routine per step with the same seed, so any difference in the rows
  // comes from keeping the scorer. The seed advances across calls: the first five steps use 9 to
  // 13.
  const auto score_one_each = [&](int routines) {
    for (int i = 0; i < routines; ++i, ++seed) {
      ASSERT_EQ(scorer.ScoreNext(1, seed), 1);
      ASSERT_EQ(ScoreNextRoutines(*reference, 1, seed), 1);
    }
  };
  score_one_each(5);
  // Another connection enters the next two routines: the kept scorer must go on after them,
  // not enter them again over what was written.
  ASSERT_EQ(ScoreNextRoutines(*other, 2, 50), 2);
  // The reference gets the same two routines with the same seed, so the two databases stay
  // comparable.
  ASSERT_EQ(ScoreNextRoutines(*reference, 2, 50), 2);
  score_one_each(3);
  // 5 + 2 + 3 routines are now scored. Had the kept scorer written over the other connection's
  // two, fewer would be filled.
  EXPECT_EQ(missing_routines(*db), missing - 10);
  EXPECT_EQ(meet_rows(*db), meet_rows(*reference));
  expect_scored_prefix(*db);
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveScoringTest, ::testing::Values("sqlite", "postgresql"));

// Sets only what the examples vary. The score limit keeps its default, on which the method-2
// examples with start 10.20 depend.
PanelRules rules(int method, int judges, bool average_all = false) {
  PanelRules r;
  r.score_method = method;
  r.judges = judges;
  r.average_all = average_all;
  return r;
}

// The panel rule on hand-made entries (hundredths), including the seven-judge reference check.
TEST(RoutineScore, PanelRuleExamples) {
  // Fills the judge slots from the first one on and leaves the rest as they were constructed, so a
  // short list stands for a panel with missing entries.
  auto entries = [](std::initializer_list<int> judges, std::optional<int> start = std::nullopt) {
    AttemptEntries a;
    size_t j = 0;
    for (int v : judges) a.judges[j++] = v;
    a.start = start;
    return a;
  };
  struct Case {
    const char* what;
    AttemptEntries entries;
    PanelRules rules;
    int expected;  // thousandths
  };
  // Entries for method 1 are deductions: 1.20 and 1.30 average 1.25, so 8.750 plus start 5.40 is
  // 14.150. In the last seven-judge example the first five judges give 8.000 and the last two
  // average 8.900; the result lies halfway at 8.450, and start 5.00 makes 13.450. With 0.30 and
  // 0.50 the last two average the same 0.40 as the panel, and nothing moves.
  const Case cases[] = {
      {"five scores, drop high and low", entries({900, 880, 920, 890, 910}), rules(0, 5), 9000},
      {"average all", entries({900, 880, 920, 890, 910}), rules(0, 5, true), 9000},
      {"four scores, drop", entries({900, 800, 800, 800}), rules(0, 4), 8000},
      {"four scores, average all", entries({900, 800, 800, 800}), rules(0, 4, true), 8250},
      {"three scores are averaged", entries({900, 880, 870}), rules(0, 5), 8833},
      {"one score", entries({935}), rules(0, 4), 9350},
      {"method 1", entries({120, 130}, 540), rules(1, 2), 14150},
      {"method 1, start 0", entries({120, 130}, 0), rules(1, 2), 0},
      {"seven judges, references apart", entries({40, 40, 40, 40, 40, 30, 50}, 500), rules(1, 7), 14600},
      {"seven judges, references pull", entries({200, 200, 200, 200, 200, 100, 120}, 500), rules(1, 7), 13450},
      {"method 2, held at the limit", entries({0, 0, 0}, 1020), rules(2, 3), 10000},
      {"method 2, below the limit", entries({10, 0, 0}, 1020), rules(2, 3), 9950},
      {"method 2, plain", entries({30, 40, 50, 60}, 1000), rules(2, 4), 9550},
  };
  for (const Case& c : cases) EXPECT_EQ(ScoreAttempt(c.entries, c.rules).total, c.expected) << c.what;

  PanelRules bonus = rules(1, 2);
  bonus.bonus = true;
  bonus.bonus_params = {4000, 1000, 0};
  // The start is in hundredths and the bonus parameters and results are in thousandths: 440
  // becomes 4400 in the total.
  const AttemptScore s = ScoreAttempt(entries({100, 100}, 440), bonus);
  EXPECT_EQ(s.bonus, 824);
  EXPECT_EQ(s.execution, 9000);
  EXPECT_EQ(s.total, 4400 + 9000 + 824);
  // A start of 3.90 lies below the first parameter, 4000, and earns nothing; a second parameter of
  // 0 gives no bonus either.
  EXPECT_EQ(DifficultyBonus({4000, 1000, 0}, 390), 0);
  EXPECT_EQ(DifficultyBonus({4000, 0, 0}, 500), 0);

  AttemptEntries adjusted = entries({935, 935});
  // The adjustment is in hundredths and signed: 9350 less 100 thousandths is 9250.
  adjusted.adj = -10;
  EXPECT_EQ(ScoreAttempt(adjusted, rules(0, 4)).total, 9250);

  EXPECT_EQ(CombineAttempts(9100, std::nullopt, 'A').final, 9100);
  EXPECT_EQ(CombineAttempts(9100, 9250, 'B').final, 9250);
  EXPECT_EQ(CombineAttempts(9100, 9250, 'B').aa_final, 9250);
  // 14233 + 14100 is odd, so the half is cut and not rounded up. Under rule A the all-around still
  // takes the first attempt.
  EXPECT_EQ(CombineAttempts(14233, 14100, 'A').final, 14166);
  EXPECT_EQ(CombineAttempts(14233, 14100, 'A').aa_final, 14233);
}

}  // namespace
}  // namespace galvora::demo
