// The team page served by the real server: places under each tie-break rule, the places limit,
// gym and team texts, the score cells, the optional gymnast rows and a meet still in progress.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

// A [Team] queue item, written field by field.
struct TeamPage {
  std::string title = "Teams";
  std::string event_group = "1";
  std::string levels, sessions, latest, earliest;
  // How many scores per apparatus count for a team. With "2" and Vault scores 9.0, 9.5 and 8.5 in
  // one gym, the team total for Vault is 18.5.
  std::string count = "0";
  // With "-1" the team cell shows "*"; with "1" it shows the code stored in the gymnasts' Team1
  // column.
  std::string team_column = "-1";
  bool show_gymnasts = false;
  // A limit on the place number, not on the number of rows; "0" lists every team.
  std::string places = "0";
  bool ncaa = false;
  // Team codes written with their own single quotes, such as '<&>'; teams with other codes are
  // then left out.
  std::string team_ids;
  // "0" forms teams by gym, while "1" forms them by team code, so that gymnasts of different gyms
  // can share a team.
  std::string designate = "0";
  std::string aa_count = "0";
  // The 17th field of the entry counting from one, which the gym name test calls field 17.
  std::string always_zero = "0";
  std::string meet = "1";
  std::string two_score = "0";
  std::string num_events = "4";
  bool method1 = false;
  bool international = false;

  // The item is read by position, so the order of this list is what gives a value its meaning, and
  // empty values must still be written. The defaults begin
  // [Teams][Team][1][][][][][0][-1][][0][0]. A new field has to go at its exact position, or the
  // values after it shift.
  std::string Entry() const {
    const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const std::vector<std::string> fields = {title,       "Team",       event_group,         levels,    sessions,
                                             latest,      earliest,     count,               team_column, "",
                                             flag(show_gymnasts), places, flag(ncaa),        team_ids,  designate,
                                             aa_count,    always_zero,  meet,                two_score, num_events,
                                             flag(method1), flag(international)};
    std::string entry;
    for (const auto& f : fields) entry += "[" + f + "]";
    return entry;
  }
};

// A template folder with the shipped frame and small team templates whose output is easy to read:
// one line per team row ("R|rank|gym|team|events|score") and per gymnast row ("M|num|name|scores").
class TemplateFolder {
 public:
  // Passing false leaves out the gymnast row template, for the case where gymnasts are asked for
  // but there is nothing to render them with.
  explicit TemplateFolder(bool member_row = true) {
    static int counter = 0;
    // The process id keeps test processes running at the same time apart, and the counter keeps
    // apart the folders made within one process.
    dir_ = fs::temp_directory_path() /
           ("galvora-team-templates-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    // Overwriting matters when a folder of the same name is left over from an earlier process:
    // copy_file would otherwise throw on the existing file.
    fs::copy_file(ShippedTemplates() / "body.htm", dir_ / "body.htm", fs::copy_options::overwrite_existing);
    // Each stream is a temporary that closes at the end of its statement, so the templates are
    // fully written before a server starts. The table template has no newline after its rows
    // because the row templates end with their own.
    std::ofstream(dir_ / "team_table.htm") << "H|<%gym%>|<%events%>\n<%table_row%>";
    std::ofstream(dir_ / "team_table_row.htm") << "R|<%rank%>|<%gym%>|<%team%>|<%events%>|<%score%>\n";
    if (member_row) std::ofstream(dir_ / "team_member_row.htm") << "M|<%num%>|<%name%>|<%scores%>\n";
  }
  // The tests declare the folder before the server that uses it, so the server is destroyed first
  // and never outlives its templates.
  ~TemplateFolder() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// The page body inside the frame, one element per line.
std::vector<std::string> Lines(const HttpResult& page) {
  const auto open = page.body.find("<main id=\"main\">");
  const auto close = page.body.find("</main>");
  // A page without the frame gives one marker line, so a comparison fails with a readable message
  // instead of substr throwing.
  if (open == std::string::npos || close == std::string::npos) return {"<no frame>"};
  // 16 is the length of the opening main tag searched for above; the two must change together.
  const std::string main = page.body.substr(open + 16, close - open - 16);
  std::vector<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = main.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.push_back(main.substr(from, nl - from));
  // Keeps a last line that has no newline. Text that ends in a newline adds no empty element, so
  // "H|x\nR|y\n" gives two lines, but blank lines in between are kept.
  if (from < main.size()) lines.push_back(main.substr(from));
  return lines;
}

// The rank cell of every team row.
std::vector<std::string> Ranks(const HttpResult& page) {
  // The cell is cut out unchanged, so "R|1T|Gym10" gives "1T", and a rank without a mark keeps its
  // trailing blank, as in "1 ".
  std::vector<std::string> ranks;
  for (const std::string& line : Lines(page))
    if (line.starts_with("R|")) ranks.push_back(line.substr(2, line.find('|', 2) - 2));
  return ranks;
}

std::string Cells(std::initializer_list<const char*> values) {
  // An empty string gives an empty cell, which is how a gymnast's missing score is shown; a team
  // total without scores is "0.000" instead.
  std::string cells;
  for (const char* v : values) cells += std::string("<td align=\"right\">") + v + "</td>";
  return cells;
}

// Meet 1 with event group 1 (four apparatus).
void AddMeet(FixtureMeet& meet, const std::string& tie_break = "1") {
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, {"Vault", "Bars", "Beam", "Floor"});
  meet.SetHost(tie_break);
}

// A gymnast of meet 1, event group 1, with apparatus scores 1.. (0 leaves the score NULL).
void AddScored(FixtureMeet& meet, long long num, long long gym, std::vector<double> scores, Columns extra = {}) {
  // The position picks the column: {9, 0, 8} sets E1Final and E3Final and leaves E2Final out. A
  // real score of zero can't be stored this way; it would have to come in through extra.
  for (std::size_t i = 0; i < scores.size(); ++i)
    if (scores[i] != 0) extra["E" + std::to_string(i + 1) + "Final"] = scores[i];
  meet.AddGymnast(1, num, "First" + std::to_string(num), "Last", gym, 1, std::move(extra));
}

TEST(TeamPage, PlacesUnderEachTieBreakRule) {
  // Gyms 10 and 11 tie on the total, separated by the best apparatus total (T); gyms 12 and 13
  // tie on everything (*).
  FixtureMeet meet;
  // Totals are 30, 30, 28, 28 and 27. Gym 11 reaches 30 as 3 x 9.5 + 1.5, so its best apparatus
  // total of 9.5 loses to gym 10's 10.
  AddMeet(meet);
  for (long long gym = 10; gym <= 14; ++gym) meet.AddGym(gym, "Gym" + std::to_string(gym));
  AddScored(meet, 1, 10, {10, 10, 10});
  AddScored(meet, 2, 11, {9.5, 9.5, 9.5, 1.5});
  AddScored(meet, 3, 12, {7, 7, 7, 7});
  AddScored(meet, 4, 13, {7, 7, 7, 7});
  AddScored(meet, 5, 14, {9, 9, 9});

  struct Case {
    const char* rule;
    std::vector<std::string> ranks;
  };
  // Rule 1 shares a place and skips the next ones (1, 1, 3, 3, 5), and rule 3 numbers the rows
  // straight through, even for full ties. Rule 4 gives separated teams places of their own without
  // a mark and lets only full ties share, marked "=". Rule 2 and an empty rule share without
  // skipping (1, 1, 2, 2, 3).
  const std::vector<Case> cases = {
      {"1", {"1T", "1T", "3*", "3*", "5 "}},
      {"3", {"1T", "2T", "3*", "4*", "5 "}},
      {"4", {"1 ", "2 ", "3=", "3=", "5 "}},
      {"2", {"1T", "1T", "2*", "2*", "3 "}},
      {"", {"1T", "1T", "2*", "2*", "3 "}},
  };
  TemplateFolder templates;
  for (const Case& c : cases) {
    meet.SetHost(c.rule);
    // A new server starts after the rule is stored, so a page built under the previous rule can't
    // be served for this one.
    TestServer server(meet.uri(), {TeamPage().Entry()}, templates.path());
    const HttpResult page = server.Get("/?p=0");
    ASSERT_EQ(page.status, 200) << c.rule;
    EXPECT_EQ(Ranks(page), c.ranks) << "rule " << c.rule;
  }

  // The whole table under rule 1: heading, apparatus totals and the average over counted scores.
  meet.SetHost("1");
  TestServer server(meet.uri(), {TeamPage().Entry()}, templates.path());
  // The average divides by the scores present, not by the four apparatus: gym 10 has 30 / 3 =
  // 10.000, gym 11 has 30 / 4 = 7.500.
  const std::vector<std::string> expected = {
      "H|Gym|<td align=\"right\"><b>Vault</b></td><td align=\"right\"><b>Bars</b></td>"
      "<td align=\"right\"><b>Beam</b></td><td align=\"right\"><b>Floor</b></td>",
      "R|1T|Gym10|*|" + Cells({"10.000", "10.000", "10.000", "0.000"}) + "|10.000<br>(3) 30.000",
      "R|1T|Gym11|*|" + Cells({"9.500", "9.500", "9.500", "1.500"}) + "|7.500<br>(4) 30.000",
      "R|3*|Gym12|*|" + Cells({"7.000", "7.000", "7.000", "7.000"}) + "|7.000<br>(4) 28.000",
      "R|3*|Gym13|*|" + Cells({"7.000", "7.000", "7.000", "7.000"}) + "|7.000<br>(4) 28.000",
      "R|5 |Gym14|*|" + Cells({"9.000", "9.000", "9.000", "0.000"}) + "|9.000<br>(3) 27.000",
  };
  EXPECT_EQ(Lines(server.Get("/?p=0")), expected);
}

TEST(TeamPage, FullTieAfterASeparatedTieSharesOnlyItsOwnPlace) {
  // Three equal totals: gym 10 is separated from gyms 11 and 12 by its best apparatus total
  // (codes 1, 2, -2); gym 11's mark is "*" but the team before it is not fully tied with it.
  FixtureMeet meet;
  // Each total is 18. Gym 11's "*" comes from its tie with gym 12 below it, so under rule 4 it
  // must still move on to place 2; going by its mark alone would give it gym 10's place.
  AddMeet(meet);
  for (long long gym = 10; gym <= 12; ++gym) meet.AddGym(gym, "Gym" + std::to_string(gym));
  AddScored(meet, 1, 10, {10, 8});
  AddScored(meet, 2, 11, {9, 9});
  AddScored(meet, 3, 12, {9, 9});
  struct Case {
    const char* rule;
    std::vector<std::string> ranks;
  };
  TemplateFolder templates;
  for (const Case& c : std::vector<Case>{{"1", {"1T", "1*", "1*"}},
                                         {"3", {"1T", "2*", "3*"}},
                                         {"4", {"1 ", "2=", "2="}},
                                         {"2", {"1T", "1*", "1*"}}}) {
    meet.SetHost(c.rule);
    TestServer server(meet.uri(), {TeamPage().Entry()}, templates.path());
    EXPECT_EQ(Ranks(server.Get("/?p=0")), c.ranks) << "rule " << c.rule;
  }
}

TEST(TeamPage, PlacesToShowStopAtTheFirstPlaceBeyondThem) {
  FixtureMeet meet;
  AddMeet(meet);
  const std::vector<double> totals = {10, 9, 8, 8, 7, 6};  // places 1, 2, 3, 3, 5, 6
  for (std::size_t i = 0; i < totals.size(); ++i) {
    meet.AddGym(static_cast<long long>(20 + i), "G" + std::to_string(i));
    AddScored(meet, static_cast<long long>(i + 1), static_cast<long long>(20 + i), {totals[i]});
  }
  TemplateFolder templates;
  struct Case {
    const char* places;
    std::vector<std::string> ranks;
  };
  // Limit 3 lets four rows through because two teams share place 3. Limit 4 gives the same rows,
  // since the next place after the shared one is 5.
  for (const Case& c : std::vector<Case>{{"3", {"1 ", "2 ", "3*", "3*"}},
                                         {"4", {"1 ", "2 ", "3*", "3*"}},
                                         {"5", {"1 ", "2 ", "3*", "3*", "5 "}},
                                         {"0", {"1 ", "2 ", "3*", "3*", "5 ", "6 "}}}) {
    TeamPage entry;
    entry.places = c.places;
    TestServer server(meet.uri(), {entry.Entry()}, templates.path());
    EXPECT_EQ(Ranks(server.Get("/?p=0")), c.ranks) << "places " << c.places;
  }
}

TEST(TeamPage, GymAndTeamTexts) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.AddGym(10, "A&B <Gym>", "Official \"A&B\"");
  AddScored(meet, 1, 10, {9}, {{"Team1", std::string("<&>")}, {"E1Flag", true}});
  // A gym without a row still gets its team listed, with an empty gym cell, except where teams are
  // formed by code and the cell reads "Team Q".
  AddScored(meet, 2, 11, {8}, {{"Team1", std::string("Q")}, {"E1Flag", true}});  // gym 11 has no Gyms row
  TemplateFolder templates;

  struct Case {
    const char* what;
    TeamPage entry;
    std::vector<std::string> rows;  // "gym|team" of each row
    const char* heading;
  };
  TeamPage by_gym;
  TeamPage international;
  international.international = true;
  TeamPage international_ncaa = international;  // NCAA with field 17 set keeps the short names
  international_ncaa.ncaa = true;
  international_ncaa.always_zero = "1";
  TeamPage by_code;
  by_code.designate = "1";
  by_code.team_column = "1";
  TeamPage with_column;
  with_column.team_column = "1";
  // Only the team with this code stays, so gym 11's team Q drops out of the expected rows. The
  // code is given raw here and escaped only in the page.
  with_column.team_ids = "'<&>'";
  const std::vector<Case> cases = {
      {"short names", by_gym, {"A&amp;B &lt;Gym&gt;|*", "|*"}, "Gym"},
      {"official names", international, {"Official &quot;A&amp;B&quot;|*", "|*"}, "Country"},
      {"short names for NCAA with field 17", international_ncaa, {"A&amp;B &lt;Gym&gt;|*", "|*"}, "Country"},
      {"team codes", by_code, {"Team &lt;&amp;&gt;|&lt;&amp;&gt;", "Team Q|Q"}, "Gym"},
      {"chosen codes", with_column, {"A&amp;B &lt;Gym&gt;|&lt;&amp;&gt;"}, "Gym"},
  };
  for (const Case& c : cases) {
    TestServer server(meet.uri(), {c.entry.Entry()}, templates.path());
    const HttpResult page = server.Get("/?p=0");
    ASSERT_EQ(page.status, 200) << c.what;
    const std::vector<std::string> lines = Lines(page);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with(std::string("H|") + c.heading + "|")) << c.what;
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
      if (!line.starts_with("R|")) continue;
      // Cuts out the second and third cells together: in "R|1 |A|*|" the gym starts at 5 and the
      // team ends at 8, giving "A|*". This relies on the test names holding no "|".
      const std::size_t gym = line.find('|', 2) + 1;
      const std::size_t team_end = line.find('|', line.find('|', gym) + 1);
      rows.push_back(line.substr(gym, team_end - gym));
    }
    EXPECT_EQ(rows, c.rows) << c.what;
  }
}

TEST(TeamPage, ShowGymnastsListsEachTeamsCountedScores) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.AddGym(10, "Aces");
  meet.AddGym(11, "Bolts");
  AddScored(meet, 1, 10, {9.0, 8.0});
  AddScored(meet, 2, 10, {9.5, 8.5, 7.25});
  AddScored(meet, 3, 10, {8.5, 7.0});  // counts nowhere with two scores to count
  // The first letter takes two bytes in UTF-8, so a cut at 29 bytes would lose one letter more
  // than the expected "Beauchamp-Vil".
  meet.AddGymnast(1, 4, "\xC3\x89lodie & <Anne>", "Beauchamp-Villeneuve", 11, 1, {{"E4Final", 9.1}});
  // A score on the fifth apparatus of a four-apparatus group is never counted.
  AddScored(meet, 5, 11, {0, 0, 0, 0, 9.9});

  TeamPage entry;
  // With two scores counted, Aces gets 9.5 + 9.0 on Vault, 8.5 + 8.0 on Bars and 7.25 on Beam:
  // 42.25 over five scores, an average of 8.450. Gymnast 3 is third on both of her apparatus and
  // so gets no row.
  entry.count = "2";
  entry.show_gymnasts = true;
  // Gymnast rows carry a fifth cell after the four apparatus, blank in this test.
  const std::string empty = "<td align=\"right\"></td>";
  const std::vector<std::string> expected = {
      "R|1 |Aces|*|" + Cells({"18.500", "16.500", "7.250", "0.000"}) + "|8.450<br>(5) 42.250",
      "M|2|First2 Last|" + Cells({"9.500", "8.500", "7.250", ""}) + empty,
      "M|1|First1 Last|" + Cells({"9.000", "8.000", "", ""}) + empty,
      "R|2 |Bolts|*|" + Cells({"0.000", "0.000", "0.000", "9.100"}) + "|9.100<br>(1) 9.100",
      // The 29-character cut is made on characters, before escaping.
      "M|4|\xC3\x89lodie &amp; &lt;Anne&gt; Beauchamp-Vil|" + Cells({"", "", "", "9.100"}) + empty,
  };
  {
    TemplateFolder templates;
    TestServer server(meet.uri(), {entry.Entry()}, templates.path());
    std::vector<std::string> lines = Lines(server.Get("/?p=0"));
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());  // the heading
    EXPECT_EQ(lines, expected);
  }
  {
    // Without the gymnast row template nothing is added; with the flag off neither.
    TemplateFolder templates(false);
    TestServer server(meet.uri(), {entry.Entry()}, templates.path());
    EXPECT_EQ(Ranks(server.Get("/?p=0")), (std::vector<std::string>{"1 ", "2 "}));
    // Three lines are the heading and the two team rows, so a gymnast row or an error text in the
    // table would show up in the count.
    EXPECT_EQ(Lines(server.Get("/?p=0")).size(), 3u);
  }
  {
    TemplateFolder templates;
    entry.show_gymnasts = false;
    TestServer server(meet.uri(), {entry.Entry()}, templates.path());
    EXPECT_EQ(Lines(server.Get("/?p=0")).size(), 3u);
  }
}

TEST(TeamPage, ShippedTemplatesHoldEveryTag) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.AddGym(10, "Aces");
  AddScored(meet, 1, 10, {9.0, 8.0});
  TeamPage entry;
  entry.show_gymnasts = true;
  // No template folder is passed, so the checks look for real table markup instead of the "R|" and
  // "M|" lines. They search for single cells, which leaves the rest of the layout free to change.
  TestServer server(meet.uri(), {entry.Entry()});
  const HttpResult page = server.Get("/?p=0");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<td class=\"rank\">1 </td><td class=\"name\">Aces</td>"), std::string::npos);
  EXPECT_NE(page.body.find("<td class=\"name\">First1 Last</td>"), std::string::npos);
  EXPECT_NE(page.body.find("<td class=\"total\">8.500<br>(2) 17.000</td>"), std::string::npos);
}

TEST(TeamPage, MalformedTeamIdListFailsThePage) {
  FixtureMeet meet;
  AddMeet(meet);
  TeamPage entry;
  entry.team_column = "1";
  // The text closes the quote and the bracket and adds a condition of its own; the page must fail
  // rather than be built from it.
  entry.team_ids = "'A') or (1=1";
  TestServer server(meet.uri(), {entry.Entry()});
  EXPECT_EQ(server.Get("/?p=0").status, 500);
}

TEST(TeamPage, ConcurrentRequestsOfDifferentPagesDoNotMix) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.AddGym(10, "Aces");
  meet.AddGym(11, "Bolts");
  // Even numbers go to gym 10 and odd ones to gym 11, while multiples of three get code B, so both
  // codes span both gyms. Vault scores rise with the number as Bars scores fall, which makes the
  // two apparatus rank the gymnasts in opposite orders.
  for (long long num = 1; num <= 12; ++num)
    AddScored(meet, num, 10 + num % 2, {8 + num * 0.1, 9 - num * 0.1, 7.0 + static_cast<double>(num % 3)},
              {{"Team1", std::string(num % 3 ? "A" : "B")}, {"AA", 30 + num * 0.2}});
  TeamPage by_code;  // teams across gyms, one apparatus order
  by_code.designate = "1";
  by_code.team_column = "1";
  by_code.count = "2";
  TeamPage by_aa;  // gym teams of the best all-around gymnasts
  by_aa.designate = "2";
  by_aa.aa_count = "3";
  by_aa.count = "3";
  by_aa.show_gymnasts = true;
  TemplateFolder templates;
  TestServer server(meet.uri(), {by_code.Entry(), by_aa.Entry()}, templates.path());
  // The reference pages are fetched one after the other, before any thread starts. They must
  // differ, or a mixed-up answer would go unnoticed.
  const std::vector<std::vector<std::string>> expected = {Lines(server.Get("/?p=0")), Lines(server.Get("/?p=1"))};
  ASSERT_NE(expected[0], expected[1]);

  std::vector<std::thread> clients;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      for (int i = 0; i < 10; ++i) {
        // Each thread alternates between the pages and neighbouring threads start on different
        // ones, so both pages are requested side by side; the 80 requests split evenly.
        const int p = (t + i) % 2;
        const HttpResult page = server.Get("/?p=" + std::to_string(p));
        if (page.status != 200 || Lines(page) != expected[p]) ++mismatches;
      }
    });
  }
  // The threads use the server, the expected pages and the counter by reference, so they must end
  // before the count is read and before those objects are destroyed.
  for (std::thread& c : clients) c.join();
  EXPECT_EQ(mismatches.load(), 0);
}

// A meet in progress: most routines have no score yet, flags and all-around scores are NULL.
void LiveMeetRendersWithUnscoredRoutines(FixtureMeet& meet) {
  AddMeet(meet, "4");
  meet.AddGym(10, "Aces");
  meet.AddGym(11, "Bolts");
  meet.Insert("Attend", {{"MeetID", 1LL}, {"GymID", 10LL}, {"TeamND", Value()}});
  // Gymnast 1 has the only score of the meet, 9.0 on Vault.
  meet.AddGymnast(1, 1, "A", "One", 10, 1, {{"E1Final", 9.0}, {"E1Flag", true}, {"AAFlag", Value()}});
  meet.AddGymnast(1, 2, "B", "Two", 10, 1, {{"AAFlag", Value()}});
  meet.AddGymnast(1, 3, "C", "Three", 11, 1, {{"AAFlag", Value()}});
  TemplateFolder templates;
  // Runs both ways of choosing the teams with and without NCAA; the failure label joins the two,
  // so "21" means designate 2 with NCAA on.
  for (const char* designate : {"0", "2"}) {
    for (const bool ncaa : {false, true}) {
      TeamPage entry;
      entry.designate = designate;
      entry.aa_count = "1";
      entry.ncaa = ncaa;
      entry.show_gymnasts = true;
      TestServer server(meet.uri(), {entry.Entry()}, templates.path());
      const HttpResult page = server.Get("/?p=0");
      ASSERT_EQ(page.status, 200) << designate << ncaa;
      const std::vector<std::string> lines = Lines(page);
      // The heading, Aces and the row of its one scored gymnast. Bolts has no score yet and gets
      // no row.
      ASSERT_EQ(lines.size(), 3u) << designate << ncaa;
      EXPECT_EQ(lines[1], "R|1 |Aces|*|" + Cells({"9.000", "0.000", "0.000", "0.000"}) + "|9.000<br>(1) 9.000");
    }
  }
}

TEST(TeamPage, LiveMeetWithUnscoredRoutines) {
  FixtureMeet meet;
  LiveMeetRendersWithUnscoredRoutines(meet);
}

// The same expectations run against Postgres, so NULL scores and flags have to render alike on
// both databases.
TEST(TeamPage, LiveMeetWithUnscoredRoutinesOnPostgres) {
  const auto meet = FixtureMeet::OnPostgres();
  LiveMeetRendersWithUnscoredRoutines(*meet);
}

}  // namespace
}  // namespace galvora::testing
