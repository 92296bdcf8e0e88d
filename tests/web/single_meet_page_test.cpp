// The page frame around the queue and the single-meet ranking pages (apparatus, all-around and
// meet tables), served by the real server over small scoring databases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_meet.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

namespace fs = std::filesystem;

// An [Events] queue item, written field by field.
struct EventsPage {
  std::string title = "Vault";
  std::string selector = "1";  // -2 meet, -1 all-around, 1..6 apparatus
  std::string event_group = "1";
  std::string levels, gyms, sessions, latest, earliest;
  std::string places = "0";
  bool fa_rule = false;
  std::string meet2 = "-1";
  std::string two_score = "0";
  bool method1 = false;
  bool international = false;
  std::string judges = "4";

  std::string Entry() const {
    const auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
    const std::vector<std::string> fields = {
        title, "Events", title, selector, event_group, levels, gyms, sessions, latest, earliest, places,
        flag(fa_rule), "0", "1", meet2, "-1", "-1", "1.00", "0.00", "0.00", "0.00", "0", two_score,
        flag(method1), flag(international), "0", judges, "Spring Open", "-1", "-1", "-1", "0", "0"};
    std::string entry;
    for (const auto& f : fields) entry += "[" + f + "]";
    return entry;
  }
};

// Every first capture of `pattern` in `text`, in order.
std::vector<std::string> All(const std::string& text, const std::string& pattern) {
  const std::regex re(pattern);
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.push_back((*it)[1].str());
  return found;
}

std::vector<std::string> Ranks(const std::string& body) { return All(body, R"(<td class="rank">([^<]*)</td>)"); }
std::vector<std::string> Names(const std::string& body) { return All(body, R"(<td class="name">([^<]*)</td>)"); }
std::vector<std::string> Totals(const std::string& body) { return All(body, R"(<td class="total">([^<]*)</td>)"); }
std::vector<std::string> Outs(const std::string& body) { return All(body, R"(<td class="out">([^<]*)</td>)"); }

// The page body inside the frame.
std::string Main(const std::string& body) {
  const auto open = body.find("<main id=\"main\">");
  const auto close = body.find("</main>");
  if (open == std::string::npos || close == std::string::npos) return "<no frame>";
  return body.substr(open + 16, close - open - 16);
}

// Meet 1 with event group 1 (four apparatus) and two gyms.
void AddMeet(FixtureMeet& meet, std::initializer_list<std::string> apparatus = {"Vault", "Bars", "Beam", "Floor"}) {
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, apparatus);
  meet.AddGym(10, "Aces");
  meet.AddGym(11, "Bolts");
}

// A template folder with the shipped frame and the given table files.
class TemplateFolder {
 public:
  explicit TemplateFolder(const std::vector<std::pair<std::string, std::string>>& files) {
    static int counter = 0;
    dir_ = fs::temp_directory_path() / ("galvora-templates-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(counter++));
    fs::create_directories(dir_);
    fs::copy_file(ShippedTemplates() / "body.htm", dir_ / "body.htm", fs::copy_options::overwrite_existing);
    for (const auto& [name, text] : files) std::ofstream(dir_ / name) << text;
  }
  ~TemplateFolder() { fs::remove_all(dir_); }
  const fs::path& path() const { return dir_; }

 private:
  fs::path dir_;
};

// ---- The page frame ----

TEST(PageFrame, HomeAndPageNumbersThatSelectNoPage) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  TestServer server(meet.uri(), {"[Vault][Events]", "[Bars][Events]", "[Beam][Events]"});

  for (const char* target : {"/", "/?p=abc"}) {
    const HttpResult home = server.Get(target);
    EXPECT_EQ(home.status, 200) << target;
    EXPECT_NE(home.body.find("<title>Galvora Live! - Test Meet</title>"), std::string::npos) << target;
    EXPECT_NE(home.body.find("<a id=\"navbtnsel\" href=\"/\" aria-current=\"page\">Home</a>"), std::string::npos) << target;
    EXPECT_EQ(Main(home.body), "") << target;
  }
  for (const char* target : {"/?p=-2", "/?p=3"}) {
    const HttpResult page = server.Get(target);
    EXPECT_EQ(page.status, 200) << target;
    EXPECT_EQ(page.body.find("id=\"navbtnsel\""), std::string::npos) << target;
    EXPECT_NE(page.body.find("<span aria-hidden=\"true\"> | </span><a id=\"navbtn\" href=\"?p=2\">Beam</a>"), std::string::npos) << target;
    EXPECT_EQ(page.body.find("?p=3"), std::string::npos) << target;
    EXPECT_EQ(Main(page.body), "") << target;
  }
  EXPECT_EQ(server.Get("/index.htm").status, 404);
}

TEST(PageFrame, PagesBeyondTheHundredthAreListedButNotRendered) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  std::vector<std::string> queue;
  // Every page would fail if rendered: the selector is not a number.
  for (int i = 0; i < 120; ++i) queue.push_back("[Page " + std::to_string(i) + "][Events][x][bad]");
  TestServer server(meet.uri(), queue);

  const HttpResult page = server.Get("/?p=105");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<a id=\"navbtnsel\" href=\"?p=105\" aria-current=\"page\">Page 105</a>"), std::string::npos);
  EXPECT_NE(page.body.find("href=\"?p=119\">Page 119</a>"), std::string::npos);
  EXPECT_EQ(Main(page.body), "");
  EXPECT_EQ(server.Get("/?p=99").status, 500);  // the last page that is rendered
}

// ---- Places and tie-break rules ----

struct TieCase {
  std::string rule;  // Host.TieBreak
  std::vector<double> finals;
  std::vector<double> aa;  // the ranking's second key
  std::vector<std::string> ranks;
  std::vector<std::string> outs;
};

TEST(SingleMeetRankings, PlacesFollowTheTieBreakRule) {
  const std::vector<double> tied = {9.5, 9.5, 9.4};
  const std::vector<double> same_aa = {36, 36, 36};
  const std::vector<TieCase> cases = {
      {"1", tied, same_aa, {"1*", "1*", "3 "}, {"0.000", "0.000", "0.100"}},
      {"3", tied, same_aa, {"1*", "2*", "3 "}, {"0.000", "0.000", "0.100"}},
      {"4", tied, same_aa, {"1=", "1=", "3 "}, {"0.000", "0.000", "0.100"}},
      {"2", tied, same_aa, {"1*", "1*", "2 "}, {"0.000", "0.000", "0.100"}},
      {"", tied, same_aa, {"1*", "1*", "2 "}, {"0.000", "0.000", "0.100"}},
      // Equal scores with different tie values: successive places under rule 4.
      {"4", tied, {36, 35, 34}, {"1 ", "2 ", "3 "}, {"0.000", "0.000", "0.100"}},
      // Equal to three decimals (tied for the ranking) but different as stored.
      {"1", {9.5004, 9.5001}, {36, 36}, {"1*", "2*"}, {"0.000", "0.000"}},
      // Nothing scored yet: the place stays 0 until a different score is listed.
      {"1", {0, 0}, {0, 0}, {"0*", "0*"}, {"0.000", "0.000"}},
      {"2", {0, 0}, {0, 0}, {"0*", "0*"}, {"0.000", "0.000"}},
  };
  for (const TieCase& c : cases) {
    SCOPED_TRACE("rule '" + c.rule + "', first final " + std::to_string(c.finals[0]));
    FixtureMeet meet;
    AddMeet(meet);
    meet.SetHost(c.rule);
    for (std::size_t i = 0; i < c.finals.size(); ++i)
      meet.AddGymnast(1, static_cast<long long>(i + 1), "G" + std::to_string(i), "Test", 10, 1,
                      {{"E1S1", c.finals[i]}, {"E1Final", c.finals[i]}, {"AA", c.aa[i]}});
    TestServer server(meet.uri(), {EventsPage{}.Entry()});
    const HttpResult page = server.Get("/?p=0");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(Ranks(page.body), c.ranks);
    EXPECT_EQ(Outs(page.body), c.outs);
  }
}

TEST(SingleMeetRankings, ForeignAthletesCannotTakeAPlaceUnderTheFaRule) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Foreign", "First", 10, 1, {{"E1S1", 9.6}, {"E1Final", 9.6}, {"USCitizen", false}});
  meet.AddGymnast(1, 2, "Best", "Citizen", 10, 1, {{"E1S1", 9.5}, {"E1Final", 9.5}});
  meet.AddGymnast(1, 3, "Next", "Citizen", 11, 1, {{"E1S1", 9.4}, {"E1Final", 9.4}});
  EventsPage fa;
  fa.fa_rule = true;
  TestServer server(meet.uri(), {fa.Entry(), EventsPage{}.Entry()});

  EXPECT_EQ(Ranks(server.Get("/?p=0").body), (std::vector<std::string>{"1F", "1 ", "2 "}));
  EXPECT_EQ(Ranks(server.Get("/?p=1").body), (std::vector<std::string>{"1 ", "2 ", "3 "}));

  meet.SetHost("2");  // the dense rule counts on only after a citizen
  EXPECT_EQ(Ranks(server.Get("/?p=0").body), (std::vector<std::string>{"1F", "1 ", "2 "}));
}

TEST(SingleMeetRankings, PlacesToShowKeepEveryRowTiedAtTheLastPlace) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  const std::vector<std::pair<double, double>> scores = {{9.8, 36}, {9.6, 36}, {9.5, 36}, {9.5, 35}, {9.4, 36}};
  long long num = 0;
  for (const auto& [final, aa] : scores) {
    ++num;
    meet.AddGymnast(1, num, "G" + std::to_string(num), "Test", 10, 1,
                    {{"E1S1", final}, {"E1Final", final}, {"AA", aa}});
  }
  // A gymnast whose gym is unknown is left out without taking a position.
  meet.AddGymnast(1, 99, "No", "Gym", 77, 1, {{"E1S1", 9.9}, {"E1Final", 9.9}});
  EventsPage page;
  page.places = "3";
  TestServer server(meet.uri(), {page.Entry()});

  const HttpResult result = server.Get("/?p=0");
  ASSERT_EQ(result.status, 200);
  EXPECT_EQ(Ranks(result.body), (std::vector<std::string>{"1 ", "2 ", "3T", "3T"}));
  EXPECT_EQ(Totals(result.body), (std::vector<std::string>{"9.800", "9.600", "9.500", "9.500"}));
}

// ---- Row and table contents ----

TEST(SingleMeetRankings, TextsFromTheDatabaseAreEscapedAndNamesCut) {
  FixtureMeet meet;
  AddMeet(meet, {"V<1", "Bars"});
  meet.Insert("Gyms", {{"GymID", 12LL}, {"Short Name", "A&B"}, {"Official Name", "A&B Club"}});
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Élodie", "Schönberg-Müllerstraßenka", 12, 1,
                  {{"E1S1", 9.5}, {"E1Final", 9.5}, {"Country", "C&D"}});
  meet.AddGymnast(1, 2, "<script>", "alert(1)", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}, {"Country", "<U>"}});
  // The first judge has not entered: the final is not shown yet.
  meet.AddGymnast(1, 3, "Not", "Yet", 10, 1, {{"E1Final", 8.5}});
  EventsPage gyms;
  EventsPage countries;
  countries.international = true;
  TestServer server(meet.uri(), {gyms.Entry(), countries.Entry()});

  const HttpResult page = server.Get("/?p=0");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h2>V&lt;1 Rankings</h2>"), std::string::npos);
  EXPECT_NE(page.body.find("<th scope=\"col\" class=\"r\">V&lt;1</th>"), std::string::npos);
  EXPECT_NE(page.body.find("<th scope=\"col\">Gym</th>"), std::string::npos);
  EXPECT_EQ(Names(page.body),
            (std::vector<std::string>{"Élodie Schönberg-Müllerstraße", "&lt;script&gt; alert(1)", "Not Yet"}));
  EXPECT_EQ(All(page.body, R"(<td class="name">[^<]*</td><td>([^<]*)</td>)"),
            (std::vector<std::string>{"A&amp;B", "Aces", "Aces"}));
  EXPECT_EQ(Totals(page.body), (std::vector<std::string>{"9.500", "9.000", "&nbsp;"}));
  EXPECT_EQ(Outs(page.body), (std::vector<std::string>{"0.000", "0.500", "1.000"}));
  EXPECT_EQ(All(page.body, R"(<td class="num">([^<]*)</td>)"), (std::vector<std::string>{"1", "2", "3"}));

  const HttpResult intl = server.Get("/?p=1");
  EXPECT_NE(intl.body.find("<th scope=\"col\">Country</th>"), std::string::npos);
  EXPECT_EQ(All(intl.body, R"(<td class="name">[^<]*</td><td>([^<]*)</td>)"),
            (std::vector<std::string>{"C&amp;D", "&lt;U&gt;", ""}));
}

TEST(SingleMeetRankings, MeetTableShowsEveryApparatusAndTheAllAround) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1,
                  {{"E1S1", 9.0}, {"E1Final", 9.0}, {"E2S1", 8.5}, {"E2Final", 8.5}, {"AA", 17.5}});
  meet.AddGymnast(1, 2, "Bea", "B", 11, 1, {{"E1S1", 9.25}, {"E1Final", 9.25}, {"AA", 9.25}});
  EventsPage table;
  table.title = "Meet";
  table.selector = "-2";
  EventsPage unknown_group = table;
  unknown_group.event_group = "99";
  TestServer server(meet.uri(), {table.Entry(), unknown_group.Entry()});

  const std::string head =
      "<td align=\"right\"><b>Vault</b></td><td align=\"right\"><b>Bars</b></td>"
      "<td align=\"right\"><b>Beam</b></td><td align=\"right\"><b>Floor</b></td>";
  const HttpResult page = server.Get("/?p=0");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h2>Meet Rankings</h2>"), std::string::npos);
  EXPECT_NE(page.body.find(head + "<th scope=\"col\" class=\"r\">AA</th>"), std::string::npos);
  EXPECT_NE(page.body.find("<td>Aces</td><td align=\"right\">9.000</td><td align=\"right\">8.500</td>"
                           "<td align=\"right\">&nbsp;</td><td align=\"right\">&nbsp;</td>"
                           "<td class=\"total\">17.500</td>"),
            std::string::npos);
  EXPECT_EQ(Ranks(page.body), (std::vector<std::string>{"1 ", "2 "}));
  EXPECT_EQ(Totals(page.body), (std::vector<std::string>{"17.500", "9.250"}));

  // An event group that is not found shows the first group's apparatus (and nobody).
  const HttpResult other = server.Get("/?p=1");
  ASSERT_EQ(other.status, 200);
  EXPECT_NE(other.body.find(head), std::string::npos);
  EXPECT_TRUE(Ranks(other.body).empty());
}

// A gymnast with a routine (of the total, on the all-around and meet pages) still to score is
// "pending" on the row, decided from the first judge's entry and not from the cells shown: the
// meet page writes a total for everybody, an apparatus final can stand beside an empty entry.
TEST(SingleMeetRankings, RowsTellWhoIsStillToCompete) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1,
                  {{"E1S1", 9.0}, {"E1Final", 9.0}, {"E2S1", 8.5}, {"E2Final", 8.5}, {"E3S1", 9.1}, {"E3Final", 9.1},
                   {"E4S1", 9.2}, {"E4Final", 9.2}, {"AA", 35.8}});
  // Vault judged; bars not: a final without an entry; beam and floor still to come.
  meet.AddGymnast(1, 2, "Bea", "B", 11, 1, {{"E1S1", 9.25}, {"E1Final", 9.25}, {"E2Final", 8.0}, {"AA", 9.25}});
  meet.AddGymnast(1, 3, "Cat", "C", 11, 1, {});
  struct Case {
    std::string selector;
    std::vector<std::string> states;  // by gymnast 1, 2, 3 as listed in score order
  };
  const std::vector<Case> cases = {
      {"1", {"scored", "scored", "pending"}},   // vault: Bea 9.25, Ann 9.0, Cat
      {"2", {"scored", "pending", "pending"}},  // bars: Bea has a final but no entry
      {"-1", {"scored", "pending", "pending"}},
      {"-2", {"scored", "pending", "pending"}},
  };
  std::vector<std::string> entries;
  for (const Case& c : cases) {
    EventsPage page;
    page.selector = c.selector;
    entries.push_back(page.Entry());
  }
  TestServer server(meet.uri(), entries);
  for (std::size_t p = 0; p < cases.size(); ++p) {
    SCOPED_TRACE("selector " + cases[p].selector);
    const HttpResult page = server.Get("/?p=" + std::to_string(p));
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(All(page.body, R"re(<tr class="(\w+)" data-meet="1">)re"), cases[p].states);
    EXPECT_EQ(Ranks(page.body).size(), 3u);  // the place stays on every row
  }
}

TEST(SingleMeetRankings, MethodOneApparatusTableShowsTheScoreParts) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Dee", "D", 10, 1,
                  {{"E2S1", 1.2}, {"E2Start", 5.4}, {"E2BScore", 8.75}, {"E2Adj", -0.1}, {"E2Final", 14.05}});
  meet.AddGymnast(1, 2, "Eve", "E", 10, 1, {});
  EventsPage page;
  page.title = "Bars";
  page.selector = "2";
  page.method1 = true;
  TestServer server(meet.uri(), {page.Entry()});

  const HttpResult result = server.Get("/?p=0");
  ASSERT_EQ(result.status, 200);
  EXPECT_NE(result.body.find("<th scope=\"col\" class=\"r\">D</th>"), std::string::npos);  // the method-1 table
  EXPECT_EQ(All(result.body, R"(<td>Aces</td>(.*?)</tr>)"),
            (std::vector<std::string>{
                "<td class=\"r\">5.400</td><td class=\"r\">8.750</td><td class=\"r\">&nbsp;</td>"
                "<td class=\"r\">-0.1</td><td class=\"total\">14.050</td><td class=\"out\">0.000</td>",
                "<td class=\"r\">&nbsp;</td><td class=\"r\">&nbsp;</td><td class=\"r\">&nbsp;</td>"
                "<td class=\"r\">&nbsp;</td><td class=\"total\">&nbsp;</td><td class=\"out\">14.050</td>"}));
}

// One database state gives one page: gymnasts the ranking leaves equal are listed by number,
// whichever rankings the connection served before (their indexes can also serve this one).
TEST(SingleMeetRankings, TiedGymnastsKeepOneOrderWhateverTheConnectionServedBefore) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  // Equal on the final and on the method-1 tie values; the higher all-around has the higher number.
  for (long long num = 1; num <= 3; ++num)
    meet.AddGymnast(1, num, "G" + std::to_string(num), "Test", 10, 1,
                    {{"E1S1", 1.0}, {"E1Start", 5.0}, {"E1BScore", 8.5}, {"E1Final", 13.5}, {"AA", 30.0 + num}});
  EventsPage method1;
  method1.method1 = true;
  const EventsPage by_aa;  // the same apparatus ranked by final, then all-around
  TestServer server(meet.uri(), {method1.Entry(), by_aa.Entry(), method1.Entry()});

  const HttpResult first = server.Get("/?p=0");  // the connection's first ranking
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(Names(first.body), (std::vector<std::string>{"G1 Test", "G2 Test", "G3 Test"}));
  EXPECT_EQ(Names(server.Get("/?p=1").body), (std::vector<std::string>{"G3 Test", "G2 Test", "G1 Test"}));
  const HttpResult again = server.Get("/?p=2");  // the first page's entry, on the same connection
  ASSERT_EQ(again.status, 200);
  EXPECT_EQ(Main(again.body), Main(first.body));
}

TEST(SingleMeetRankings, AllAroundPageOnPostgres) {
  const auto meet = FixtureMeet::OnPostgres();
  AddMeet(*meet);
  meet->SetHost("1");
  meet->AddGymnast(1, 7, "Ann", "A", 10, 1, {{"AA", 36.25}});
  meet->AddGymnast(1, 8, "Bea", "B", 11, 1, {{"AA", 37.5}});
  meet->AddGymnast(1, 9, "Cat", "C", 11, 1, {{"AA", 36.25}, {"USCitizen", false}});
  meet->AddGymnast(1, 10, "Dot", "D", 11, 1, {{"AA", 39.0}, {"Scratched", true}});
  EventsPage page;
  page.title = "AA";
  page.selector = "-1";
  TestServer server(meet->uri(), {page.Entry()});

  const HttpResult result = server.Get("/?p=0");
  ASSERT_EQ(result.status, 200);
  EXPECT_NE(result.body.find("<h2>All-Around Rankings</h2>"), std::string::npos);
  const auto names = Names(result.body);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Bea B");
  EXPECT_EQ(Ranks(result.body), (std::vector<std::string>{"1 ", "2*", "2*"}));
  EXPECT_EQ(Totals(result.body), (std::vector<std::string>{"37.500", "36.250", "36.250"}));
  EXPECT_EQ(Outs(result.body), (std::vector<std::string>{"0.000", "1.250", "1.250"}));
}

// ---- Templates and failures ----

TEST(SingleMeetRankings, MissingTableTemplateGivesAnEmptyBody) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  const TemplateFolder folder({});
  TestServer server(meet.uri(), {EventsPage{}.Entry()}, folder.path());

  const HttpResult page = server.Get("/?p=0");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(Main(page.body), "");
}

TEST(SingleMeetRankings, FailuresEndThePageInsideItsFrame) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  // A method-1 table template without the "caption" tag the apparatus page sets; the other
  // pages would find no template and give an empty body if they did not fail.
  const TemplateFolder folder({{"fig_event_table.htm", "<table><%gym%><%event%><%table_row%></table>"},
                               {"fig_event_table_row.htm", "<tr><%rank%></tr>"}});
  EventsPage broken_template;
  broken_template.method1 = true;
  EventsPage not_a_number;
  not_a_number.places = "3x";
  not_a_number.meet2 = "2";  // fails before the combined rankings are chosen
  EventsPage unknown_selector;
  unknown_selector.selector = "7";
  EventsPage bad_gyms;
  bad_gyms.gyms = "10) or (1=1";
  TestServer server(meet.uri(), {broken_template.Entry(), not_a_number.Entry(), unknown_selector.Entry(), bad_gyms.Entry()},
                    folder.path());

  for (const char* target : {"/?p=0", "/?p=1", "/?p=2", "/?p=3"}) {
    const HttpResult page = server.Get(target);
    EXPECT_EQ(page.status, 500) << target;
    EXPECT_NE(page.body.find("<title>Vault \u00b7 Test Meet</title>"), std::string::npos) << target;
    EXPECT_NE(page.body.find("content=\"Galvora Live! - Test Meet\""), std::string::npos) << target;
    EXPECT_NE(page.body.find("id=\"navbtnsel\" href=\"" + std::string(target + 1) + "\""), std::string::npos)
        << target;
    EXPECT_EQ(Main(page.body), "") << target;
  }
}

// ---- Connections ----

TEST(SingleMeetRankings, ConcurrentRequestsEachGetAConnectionAndReturnIt) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  meet.AddGymnast(1, 1, "Ann", "A", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  TestServer server(meet.uri(), {EventsPage{}.Entry()});

  std::vector<int> status(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < status.size(); ++i)
    threads.emplace_back([&, i] { status[i] = server.Get("/?p=0").status; });
  for (auto& t : threads) t.join();

  for (const int s : status) EXPECT_EQ(s, 200);
  const auto counts = server.pool().GetCounts();
  EXPECT_GE(counts.created, 1);
  EXPECT_EQ(counts.available, counts.created);
}

TEST(SingleMeetRankings, CopySequenceContinuesAfterClear) {
  FixtureMeet meet;
  AddMeet(meet);
  meet.SetHost("1");
  TestServer server(meet.uri());
  {
    const pool::PoolLease first(server.pool());
    EXPECT_EQ(first->copy_name(), "GLGymnasts1");
  }
  server.pool().Clear();
  EXPECT_EQ(server.pool().GetCounts().created, 0);
  server.pool().AddConnection();
  const pool::PoolLease next(server.pool());
  EXPECT_EQ(next->copy_name(), "GLGymnasts2");
}

}  // namespace
}  // namespace galvora::testing
