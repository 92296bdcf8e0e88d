// Writing the demo model into a fresh scoring database in one transaction, and its version stamp.
#include "demo/demo_meet.h"
#include "demo/demo_model.h"
#include "demo/gymnast_values.h"
#include "demo/row_writer.h"
#include "demo/transaction.h"
#include "data/schema.h"
#include "data/version.h"

namespace galvora::demo {
namespace {

// Writes a DemoModel into a new database, one helper per group of tables. Each helper opens a
// TableInserter for a table, sets named column values for a row, calls insert, and calls finish
// once after the last row. WriteDemoMeet drives them: it builds the model, creates the schema,
// runs the helpers and commits after everything is in. A SQLite database also gets a demo version
// stamp, which ReadDemoVersion reads back.
void write_meets(data::Database& db, const DemoModel& m) {
  TableInserter ins(db, "Meets");
  for (const MeetRow& r : m.meets) {
    ins.set({{"MeetID", Int(r.id)},
             {"Name", Text(r.name)},
             {"UseAgeDiv", Bool(r.use_age_div)},
             {"Num_Judges", Int(r.judges)},
             {"Def_EventID", Int(r.def_event)},
             {"ScoreMethod", Int(r.score_method)},
             {"InternationalStyle", Bool(r.international)},
             {"NCAAMode", Bool(r.ncaa)},
             {"UseDBonus", Bool(r.dbonus)}});
    ins.insert();
  }
  ins.finish();
}

void write_events(data::Database& db, const DemoModel& m) {
  TableInserter ins(db, "Events");
  for (const EventRow& r : m.events) {
    ins.set({{"EventID", Int(r.id)},
             {"Group", Text(r.group)},
             {"Level_Name", Text(r.level_name)},
             {"NumEvents", Int(r.num_events)},
             {"TwoScore", Int(r.two_score)},
             {"HighScoreLimit", Thousandths(r.high_limit)},
             {"LowScoreLimit", Thousandths(r.low_limit)}});
    // Column names count from 1 and the arrays from 0. All six pairs are set for both groups, so
    // the women's row carries its empty names too.
    for (int n = 1; n <= 6; ++n) {
      ins.set("Event" + std::to_string(n), Text(r.names[static_cast<size_t>(n - 1)]));
      ins.set("Ev" + std::to_string(n) + "Short", Text(r.shorts[static_cast<size_t>(n - 1)]));
    }
    ins.insert();
  }
  ins.finish();
}

void write_levels(data::Database& db, const DemoModel& m) {
  TableInserter ins(db, "Levels");
  for (const LevelRow& r : m.levels) {
    ins.set({{"EventID", Int(r.event)},
             {"Level", Text(r.level)},
             {"TAMethod", Text(std::string(1, r.ta_method))},
             {"LevelSort", Text(r.sort)},
             {"UseDBonus", Bool(r.dbonus)}});
    ins.insert();
  }
  ins.finish();
}

void write_plans(data::Database& db, const DemoModel& m) {
  TableInserter rot(db, "Rotations");
  for (const RotationRow& r : m.rotations) {
    rot.set({{"RotationID", Int(r.id)},
             {"EventID", Int(r.event)},
             {"Name", Text(r.name)},
             {"NumSquads", Int(static_cast<int>(r.squads.size()))},
             {"NumByes", Int(r.byes)}});
    // Only the squads a plan has are set: the four-squad women's plan fills Squad1 to Squad4.
    // NumSquads comes from the same vector, so the count and the columns agree.
    for (size_t i = 0; i < r.squads.size(); ++i) rot.set("Squad" + std::to_string(i + 1), Value(r.squads[i]));
    rot.insert();
  }
  rot.finish();
  // Inserting explicit ids does not advance a PostgreSQL sequence, so the next generated id would
  // be 1 and clash with a plan. After setval to the highest id, 3, the next one is 4.
  if (db.backend() == data::Backend::PostgreSQL)  // rows were given their ids: move the sequence on
    db.Query("select setval(pg_get_serial_sequence('rotations', 'rotationid'), (select max(rotationid) from rotations))");
  TableInserter ses(db, "Sessions");
  for (const SessionRow& r : m.sessions) {
    ses.set({{"MeetID", Int(r.meet)}, {"Session", Text(r.session)}, {"Desc", Text(r.desc)},
             {"RotationID", Int(r.rotation)}});
    ses.insert();
  }
  ses.finish();
}

void write_gyms(data::Database& db, const DemoModel& m) {
  TableInserter gyms(db, "Gyms");
  for (const GymRow& r : m.gyms) {
    gyms.set({{"GymID", Int(r.id)}, {"Official Name", Text(r.official_name)}, {"Short Name", Text(r.short_name)}});
    gyms.insert();
  }
  gyms.finish();
  TableInserter attend(db, "Attend");
  for (const AttendRow& r : m.attend) {
    attend.set({{"MeetID", Int(r.meet)}, {"GymID", Int(r.gym)}, {"Short_Name", Text(r.short_name)},
                {"TeamND", Hundredths(r.team_nd)}});
    attend.insert();
  }
  attend.finish();
}

void write_ages(data::Database& db, const DemoModel& m) {
  TableInserter groups(db, "AgeGrp");
  TableInserter session_groups(db, "SessAgeGrp");
  for (const AgeGroupRow& r : m.age_groups) {
    // Both inserters stay open through the loop because meet-wide and session rows are mixed in
    // m.age_groups; a set session picks SessAgeGrp, and only those rows get a Session value.
    TableInserter& ins = r.session ? session_groups : groups;
    ins.set({{"EventID", Int(r.event)},
             {"Level", Text(r.level)},
             {"MeetID", Int(r.meet)},
             {"AgeID", Int(r.age_id)},
             {"Name", Text(r.name)},
             {"Low_Age", Int(r.low_age)},
             {"High_Age", Int(r.high_age)},
             {"Start_Date", Text(r.start_date)},
             {"End_Date", Text(r.end_date)},
             {"Use_Dates", Bool(r.use_dates)}});
    if (r.session) ins.set("Session", Text(r.session));
    ins.insert();
  }
  groups.finish();
  session_groups.finish();
  TableInserter dates(db, "AgeDate");
  for (const AgeDateRow& r : m.age_dates) {
    dates.set({{"EventID", Int(r.event)}, {"Level", Text(r.level)}, {"MeetID", Int(r.meet)},
               {"Age_Date", Text(r.age_date)}});
    dates.insert();
  }
  dates.finish();
}

void write_settings(data::Database& db, const DemoModel& m) {
  TableInserter bonus(db, "DBonus");
  for (const DBonusRow& r : m.dbonus) {
    bonus.set({{"EventID", Int(r.event)}, {"Level", Text(r.level)}, {"LevelSort", Text(r.sort)}});
    for (size_t n = 0; n < 6; ++n) {
      // Slots without parameters leave their columns unset; a women's row has values for apparatus
      // 1 to 4 only.
      if (!r.params[n]) continue;
      const std::string k = std::to_string(n + 1);
      bonus.set("Base" + k, Thousandths(r.params[n]->base));
      bonus.set("Factor" + k, Thousandths(r.params[n]->factor));
      bonus.set("Curve" + k, Thousandths(r.params[n]->curve));
    }
    bonus.insert();
  }
  bonus.finish();
  TableInserter host(db, "Host");
  host.set({{"LastMeet", Int(m.last_meet)}, {"TieBreak", Text(m.tie_break)}, {"AverageAll", Bool(m.average_all)}});
  host.insert();
  host.finish();
  TableInserter version(db, "DBVersion");
  // This is the schema version, kept apart from the demo version that WriteDemoMeet puts in
  // user_version.
  version.set("Version", Int(data::kExpectedDatabaseVersion));
  version.insert();
  version.finish();
}

void write_gymnasts(data::Database& db, const DemoModel& m) {
  TableInserter ins(db, "Gymnasts");
  for (const GymnastRow& g : m.gymnasts) {
    // g.meet must be the id of a row in m.meets: the score block needs that meet's scoring method
    // and bonus flag to decide which columns get values.
    const MeetRow* meet = nullptr;
    for (const MeetRow& r : m.meets)
      if (r.id == g.meet) meet = &r;
    ins.set(GymnastIdentityValues(g));
    ins.set(GymnastScoreValues(g, *meet));
    ins.insert();
  }
  ins.finish();
}

}  // namespace

void WriteDemoMeet(data::Database& db, const DemoOptions& options) {
  // The model is built before the database is touched, so a failure there leaves it unchanged.
  const DemoModel model = BuildDemoModel(options);
  // SQLite cannot switch to WAL inside a transaction, so this has to come before the Transaction
  // is opened.
  if (db.backend() == data::Backend::SQLite) db.Exec("PRAGMA journal_mode=WAL");
  Transaction transaction(db);
  data::CreateSchema(db);
  write_meets(db, model);
  write_events(db, model);
  write_levels(db, model);
  write_plans(db, model);
  write_gyms(db, model);
  write_ages(db, model);
  write_settings(db, model);
  write_gymnasts(db, model);
  if (db.backend() == data::Backend::SQLite) db.Exec("PRAGMA user_version = " + std::to_string(kDemoVersion));
  transaction.commit();
}

// Returns 0 for other backends and when no row comes back. SQLite's own default for user_version
// is 0 too, so an unstamped database gives the same answer.
int ReadDemoVersion(data::Database& db) {
  if (db.backend() != data::Backend::SQLite) return 0;
  auto rows = db.Query("PRAGMA user_version");
  return rows->Next() ? static_cast<int>(rows->GetInt(0)) : 0;
}

}  // namespace galvora::demo
