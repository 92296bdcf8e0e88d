// The rotation status page through the real server, on SQLite and PostgreSQL: plan lookup,
// squad and rotation listings, filters, buttons, caption, cells and session colours.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "support/fixture_meet.h"
#include "web/web_harness.h"

namespace galvora::testing {
namespace {

// A [Rotations] page entry written field by field.
struct RotEntry {
  std::string event_group = "1";
  std::string levels;
  std::string sessions;
  std::string latest;
  std::string earliest;
  std::string meet = "1";
  std::string ncaa = "0";
  std::string show_gym = "0";
  std::string method1 = "0";
  std::string international = "0";
  std::string by_squad = "1";
  std::string all_sessions = R"("1","2","3")";
  std::string dbonus = "0";

  std::string str() const {
    return "[Rotation page][Rotations][" + event_group + "][" + levels + "][" + sessions + "][" + latest + "][" +
           earliest + "][" + meet + "][" + ncaa + "][" + show_gym + "][" + method1 + "][" + international + "][" +
           by_squad + "][" + all_sessions + "][" + dbonus + "]";
  }
};

std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const auto a = text.find(open);
  if (a == std::string::npos) return {};
  const auto b = text.find(close, a + open.size());
  if (b == std::string::npos) return {};
  return text.substr(a + open.size(), b - a - open.size());
}

std::vector<std::string> All(const std::string& text, const std::string& open, const std::string& close) {
  std::vector<std::string> out;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    const auto end = text.find(close, at);
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end + close.size() - at));
    at = end + close.size();
  }
  return out;
}

// The page body as the shipped rotation templates lay it out.
struct Page {
  int status = 0;
  std::string body;
  std::string caption;
  std::string menu;
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;  // each cell as "<td...>...</td>"

  // The text of cell (row, column) without its tags, "" when absent.
  std::string Text(std::size_t row, std::size_t col) const {
    if (row >= rows.size() || col >= rows[row].size()) return {};
    const std::string& cell = rows[row][col];
    const auto open = cell.find('>');
    return cell.substr(open + 1, cell.size() - open - 1 - 5);
  }
  // Every cell text of one column, top to bottom.
  std::vector<std::string> Column(std::size_t col) const {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < rows.size(); ++r) out.push_back(Text(r, col));
    return out;
  }
};

Page Parse(const HttpResult& result) {
  Page page;
  page.status = result.status;
  page.body = result.body;
  page.caption = Between(result.body, "<h2>", "</h2>");
  page.menu = Between(result.body, "<div class=\"btnbar\">", "</div>");
  page.headers = All(Between(result.body, "<thead><tr>", "</tr></thead>"), "<td", "</td>");
  for (const auto& row : All(Between(result.body, "<tbody>", "</tbody>"), "<tr>", "</tr>"))
    page.rows.push_back(All(row, "<td", "</td>"));
  return page;
}

bool ValidUtf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Name part of a cell: "<br>num - first last".
std::string Who(const std::string& cell_text) {
  const auto br = cell_text.find("<br>");
  if (br == std::string::npos) return {};
  const auto next = cell_text.find("<br>", br + 4);
  return cell_text.substr(br + 4, next == std::string::npos ? std::string::npos : next - br - 4);
}

std::vector<std::string> Who(const std::vector<std::string>& cells) {
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(Who(c));
  return out;
}

enum class Db { SQLite, PostgreSQL };

// Meet 1, event group 1 with four apparatus. Session 1 uses plan 1 (A 1234, B 2341, one bye),
// session 2 plan 2 (A 1x234, B 3412, C without apparatus), session 3 has no plan.
class RotationPage : public ::testing::TestWithParam<Db> {
 protected:
  void SetUp() override {
    meet_ = GetParam() == Db::PostgreSQL ? FixtureMeet::OnPostgres() : std::make_unique<FixtureMeet>();
    FixtureMeet& m = *meet_;
    m.AddMeet(1, "Spring Open");
    m.AddMeet(2, "Other Meet");
    m.AddEventGroup(1, {"Vault", "Bars", "Beam", "F&X"});
    m.AddGym(10, "Gym <A>");
    m.AddGym(11, "Tigers");
    m.SetHost("1");
    m.Insert("Rotations", {{"RotationID", 1LL}, {"EventID", 1LL}, {"Name", "Plan one"}, {"NumSquads", 2LL},
                           {"NumByes", 1LL}, {"Squad1", "1234"}, {"Squad2", "2341"}});
    m.Insert("Rotations", {{"RotationID", 2LL}, {"EventID", 1LL}, {"Name", "Plan two"}, {"NumSquads", 3LL},
                           {"NumByes", 1LL}, {"Squad1", "1x234"}, {"Squad2", "3412"}, {"Squad3", ""}});
    m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", "1"}, {"Desc", "Morning"}, {"RotationID", 1LL}});
    m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", "2"}, {"Desc", "Noon"}, {"RotationID", 2LL}});
    m.Insert("Sessions", {{"MeetID", 1LL}, {"Session", "3"}, {"Desc", "Evening"}});
    m.Insert("Sessions", {{"MeetID", 2LL}, {"Session", "1"}, {"Desc", "Other"}, {"RotationID", 2LL}});

    // Squad A, session 1: #1 has scores on vault and bars, #2 has none, #3 is in flight B.
    Gymnast(1, "Amy&Jo", "D<Angelo", 10, "1", "A", "A", 1,
            {{"E1S1", 9.1}, {"E1Final", 9.1}, {"E1Start", 10.0}, {"E1BScore", 8.5}, {"E1DBonus", 0.2},
             {"E1Adj", -0.1}, {"E2S1", 8.2}, {"E2Final", 8.25}, {"Country", "NZL"}});
    Gymnast(2, "Bea", "Berry", 11, "1", "A", "A", 2);
    Gymnast(3, "Cat", "Crow", 11, "1", "A", "B", 3);
    // Squad A, later sessions: missing scores coloured by session.
    Gymnast(4, "Dot", "Dune", 11, "2", "A", "A", 1);
    Gymnast(5, "Eva", "Elm", 11, "3", "A", "A", 1);
    Gymnast(6, "Fox", "Scratched", 11, "1", "A", "A", 4, {{"Scratched", true}});
    // Squad B, session 1.
    Gymnast(11, "Gia", "Gale", 11, "1", "B", "A", 1);
    Gymnast(12, "Hal", "Hart", 11, "1", "B", "A", 2);
    // Squad B, session 2: #21 has a different score on each apparatus.
    Gymnast(21, "Ida", "Ink", 11, "2", "B", "A", 1,
            {{"E1S1", 9.1}, {"E1Final", 9.1}, {"E2S1", 9.2}, {"E2Final", 9.2}, {"E3S1", 9.3}, {"E3Final", 9.3},
             {"E4S1", 9.4}, {"E4Final", 9.4}});
    Gymnast(22, "Jo", "Jay", 11, "2", "B", "A", 2);
    // Squad B, session 3, and a gymnast of another meet.
    Gymnast(31, "Lu", "Lark", 11, "3", "B", "A", 1);
    meet_->AddGymnast(2, 1, "Other", "Meet", 11, 1, {{"Session", "1"}, {"Squad", "A"}, {"Flight", "A"}});
  }

  void Gymnast(long long num, const std::string& first, const std::string& last, long long gym,
               const std::string& session, const std::string& squad, const std::string& flight, long long order,
               Columns extra = {}) {
    extra["Session"] = session;
    extra["Squad"] = squad;
    extra["Flight"] = flight;
    extra["Order"] = order;
    meet_->AddGymnast(1, num, first, last, gym, 1, std::move(extra));
  }

  // Serves the entries as pages 0, 1, ... and fetches one page with the query given.
  Page FetchPages(const std::vector<RotEntry>& entries, const std::string& query) {
    std::vector<std::string> queue;
    for (const auto& e : entries) queue.push_back(e.str());
    TestServer server(meet_->uri(), queue);
    return Parse(server.Get("/?" + query));
  }
  Page Fetch(const RotEntry& entry, const std::string& params = "") {
    return FetchPages(std::vector<RotEntry>{entry}, "p=0" + params);
  }

  std::unique_ptr<FixtureMeet> meet_;
};

RotEntry BySquad() { return RotEntry{}; }
RotEntry ByRotation() {
  RotEntry e;
  e.by_squad = "0";
  return e;
}

TEST_P(RotationPage, DefaultsShowFirstSquadFlightAWithButtons) {
  const Page page = FetchPages({RotEntry{}, BySquad()}, "p=1");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.caption, "Rotation Status - Squad A - Flight A");
  EXPECT_EQ(page.menu,
            "<a id=\"rotbtnsel\" href=\"?p=1&r=1&f=1&s=0\">Squad A</a>"
            "<a id=\"rotbtn\" href=\"?p=1&r=2&f=1&s=0\">Squad B</a>"
            "&nbsp;&nbsp;&nbsp;&nbsp;"
            "<a id=\"fltbtnsel\" href=\"?p=1&r=1&f=1&s=0\">Flight A</a>"
            "<a id=\"fltbtn\" href=\"?p=1&r=1&f=2&s=0\">Flight B</a>"
            "&nbsp;&nbsp;&nbsp;&nbsp;"
            "<a id=\"showbtn\" href=\"?p=1&r=1&f=1&s=1\">Show Only Missing Scores</a>");
  ASSERT_EQ(page.headers.size(), 4u);
  EXPECT_EQ(page.headers[0], "<td align=\"center\"><b>Vault</b></td>");
  EXPECT_EQ(page.headers[3], "<td align=\"center\"><b>F&amp;X</b></td>");
  // Field 5 empty: the plan of the first session of field 14 (session 1, squad A "1234").
  // Every apparatus lists squad A, flight A, not scratched, ordered by session then order.
  const std::vector<std::string> expected = {"1 - Amy&amp;Jo D&lt;Angelo", "2 - Bea Berry", "4 - Dot Dune",
                                             "5 - Eva Elm"};
  for (std::size_t col = 0; col < 4; ++col) EXPECT_EQ(Who(page.Column(col)), expected) << "column " << col;
  EXPECT_EQ(page.rows[0][0], "<td><strong>9.100</strong><br>1 - Amy&amp;Jo D&lt;Angelo</td>");
  EXPECT_EQ(page.rows[0][1], "<td><strong>8.250</strong><br>1 - Amy&amp;Jo D&lt;Angelo</td>");
  EXPECT_EQ(page.rows[0][2], "<td bgcolor=\"#FFFF00\">__.___<br>1 - Amy&amp;Jo D&lt;Angelo</td>");
}

TEST_P(RotationPage, SquadListingKeepsApparatusOrderAndUsesFirstSessionOfTwo) {
  RotEntry e = BySquad();
  e.sessions = "'2','1'";
  e.all_sessions = R"("2","1")";
  const Page page = Fetch(e, "&r=2");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.caption, "Rotation Status - Squad B - Flight A");
  // Plan of session 2 (three squads); squad B "3412" still fills the columns in apparatus order.
  EXPECT_NE(page.menu.find("<a id=\"rotbtnsel\" href=\"?p=0&r=2&f=1&s=0\">Squad B</a>"), std::string::npos);
  EXPECT_NE(page.menu.find(">Squad C</a>"), std::string::npos);
  const std::vector<std::string> expected = {"11 - Gia Gale", "12 - Hal Hart", "21 - Ida Ink", "22 - Jo Jay"};
  const char* scores[] = {"9.100", "9.200", "9.300", "9.400"};
  for (std::size_t col = 0; col < 4; ++col) {
    EXPECT_EQ(Who(page.Column(col)), expected) << "column " << col;
    EXPECT_EQ(page.Text(2, col), std::string("<strong>") + scores[col] + "</strong><br>21 - Ida Ink");
  }
}

TEST_P(RotationPage, RotationListingPlacesEachSquadOnItsApparatus) {
  const Page page = Fetch(ByRotation(), "&r=2");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.caption, "Rotation Status - Rotation 2 - Flight A");
  // Four apparatus plus one bye: five rotation buttons.
  EXPECT_NE(page.menu.find("<a id=\"rotbtnsel\" href=\"?p=0&r=2&f=1&s=0\">Rotation 2</a>"), std::string::npos);
  EXPECT_NE(page.menu.find("<a id=\"rotbtn\" href=\"?p=0&r=5&f=1&s=0\">Rotation 5</a>"), std::string::npos);
  EXPECT_EQ(page.menu.find("Rotation 6"), std::string::npos);
  // Rotation 2: squad A on bars, squad B on beam; the table is as long as the longer column.
  ASSERT_EQ(page.rows.size(), 5u);
  EXPECT_EQ(Who(page.Column(1)), (std::vector<std::string>{"1 - Amy&amp;Jo D&lt;Angelo", "2 - Bea Berry",
                                                           "4 - Dot Dune", "5 - Eva Elm", ""}));
  EXPECT_EQ(Who(page.Column(2)),
            (std::vector<std::string>{"11 - Gia Gale", "12 - Hal Hart", "21 - Ida Ink", "22 - Jo Jay", "31 - Lu Lark"}));
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(page.rows[r][0], "<td></td>");
    EXPECT_EQ(page.rows[r][3], "<td></td>");
  }
  EXPECT_EQ(page.rows[4][1], "<td></td>");  // a shorter column ends in cells without colour
  // Rotation 5 lies beyond every squad's text: a bye for all, buttons and no rows.
  const Page bye = Fetch(ByRotation(), "&r=5");
  EXPECT_NE(bye.menu.find("<a id=\"rotbtnsel\" href=\"?p=0&r=5&f=1&s=0\">Rotation 5</a>"), std::string::npos);
  EXPECT_TRUE(bye.rows.empty());
}

TEST_P(RotationPage, ByeRunsNoStatement) {
  RotEntry e = ByRotation();
  e.sessions = "'2'";
  e.all_sessions = R"("2")";
  // Plan 2, rotation 2: squad A has a bye ("1x234"), squad B works on floor ("3412").
  const Page page = Fetch(e, "&r=2");
  ASSERT_EQ(page.status, 200);
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(Who(page.Column(3)), (std::vector<std::string>{"21 - Ida Ink", "22 - Jo Jay"}));
  for (std::size_t col = 0; col < 3; ++col)
    EXPECT_EQ(page.Column(col), (std::vector<std::string>{"", ""})) << "column " << col;
}

TEST_P(RotationPage, MissingOnlyAndFlightChoices) {
  // s=1: only gymnasts without a first judge's score on that apparatus.
  const Page missing = Fetch(BySquad(), "&s=1");
  ASSERT_EQ(missing.status, 200);
  EXPECT_EQ(Who(missing.Column(0)), (std::vector<std::string>{"2 - Bea Berry", "4 - Dot Dune", "5 - Eva Elm", ""}));
  EXPECT_EQ(Who(missing.Column(2)),
            (std::vector<std::string>{"1 - Amy&amp;Jo D&lt;Angelo", "2 - Bea Berry", "4 - Dot Dune", "5 - Eva Elm"}));
  EXPECT_NE(missing.menu.find("<a id=\"showbtn\" href=\"?p=0&r=1&f=1&s=0\">Show All Scores</a>"), std::string::npos);

  // f=2: flight B only, its button selected.
  const Page flight_b = Fetch(BySquad(), "&f=2");
  EXPECT_EQ(flight_b.caption, "Rotation Status - Squad A - Flight B");
  EXPECT_EQ(Who(flight_b.Column(0)), (std::vector<std::string>{"3 - Cat Crow"}));
  EXPECT_NE(flight_b.menu.find("<a id=\"fltbtnsel\" href=\"?p=0&r=1&f=2&s=0\">Flight B</a>"), std::string::npos);
  EXPECT_NE(flight_b.menu.find("<a id=\"fltbtn\" href=\"?p=0&r=1&f=1&s=0\">Flight A</a>"), std::string::npos);

  // f=0: no flight restriction, no flight button selected, the caption says so in words.
  const Page both = Fetch(BySquad(), "&f=0");
  EXPECT_EQ(both.caption, "Rotation Status - Squad A - every flight");
  EXPECT_EQ(both.menu.find("fltbtnsel"), std::string::npos);
  EXPECT_EQ(Who(both.Column(0)),
            (std::vector<std::string>{"1 - Amy&amp;Jo D&lt;Angelo", "2 - Bea Berry", "3 - Cat Crow", "4 - Dot Dune",
                                      "5 - Eva Elm"}));
}

TEST_P(RotationPage, MissingScoresColouredBySessionPosition) {
  RotEntry e = BySquad();
  e.all_sessions = R"("1","2","3")";
  const Page page = Fetch(e, "&s=1");
  ASSERT_GE(page.rows.size(), 3u);
  EXPECT_EQ(page.rows[0][0], "<td bgcolor=\"#FFFF00\">__.___<br>2 - Bea Berry</td>");
  EXPECT_EQ(page.rows[1][0], "<td bgcolor=\"#00FFFF\">__.___<br>4 - Dot Dune</td>");
  EXPECT_EQ(page.rows[2][0], "<td bgcolor=\"#00FF00\">__.___<br>5 - Eva Elm</td>");
  // A session outside the list takes the first colour.
  e.all_sessions = R"("1","2")";
  EXPECT_EQ(Fetch(e, "&s=1").rows[2][0], "<td bgcolor=\"#FFFF00\">__.___<br>5 - Eva Elm</td>");
}

TEST_P(RotationPage, MethodOneCellsAndGymOrCountry) {
  RotEntry e = BySquad();
  e.method1 = "1";
  e.dbonus = "1";
  e.show_gym = "1";
  const Page page = Fetch(e);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.Text(0, 0),
            "<strong>9.100</strong>&nbsp;&nbsp;-&nbsp;&nbsp;10.0 / 8.500 / 0.200 / -0.1"
            "<br>1 - Amy&amp;Jo D&lt;Angelo<br>Gym &lt;A&gt;");
  // No adjustment stored: no adjustment part.
  EXPECT_EQ(page.Text(0, 1),
            "<strong>8.250</strong>&nbsp;&nbsp;-&nbsp;&nbsp;0.0 / 0.000 / 0.000<br>1 - Amy&amp;Jo D&lt;Angelo<br>Gym "
            "&lt;A&gt;");
  e.international = "1";
  const std::string cell = Fetch(e).Text(0, 0);
  EXPECT_EQ(cell.substr(cell.rfind("<br>")), "<br>NZL");
}

TEST_P(RotationPage, NcaaLevelAndAgeFilters) {
  meet_->Exec("update gymnasts set e1order = 2, e1flag = FALSE where meetid = 1 and num = 1");
  meet_->Exec("update gymnasts set e1flag = TRUE where meetid = 1 and num = 2");
  meet_->Exec("update gymnasts set e1order = 1 where meetid = 1 and num = 4");
  meet_->Exec("update gymnasts set \"level\" = '5', birthday = '2010-01-01' where meetid = 1 and num = 5");
  RotEntry e = BySquad();
  e.ncaa = "1";
  // Vault line-up (flagged or with a running order), by session then running order with a
  // missing order first; #5 is neither flagged nor in the line-up.
  EXPECT_EQ(Who(Fetch(e).Column(0)),
            (std::vector<std::string>{"2 - Bea Berry", "1 - Amy&amp;Jo D&lt;Angelo", "4 - Dot Dune"}));
  e.ncaa = "0";
  e.levels = "'4'";
  EXPECT_EQ(Who(Fetch(e).Column(0)),
            (std::vector<std::string>{"1 - Amy&amp;Jo D&lt;Angelo", "2 - Bea Berry", "4 - Dot Dune"}));
  e.levels = "'4','5'";
  e.latest = "2010-12-31";
  e.earliest = "2010-01-01";
  EXPECT_EQ(Who(Fetch(e).Column(0)), (std::vector<std::string>{"5 - Eva Elm"}));
  e.latest = "2010-12-31,2012-12-31";
  e.earliest = "2010-01-01,2012-01-01";
  EXPECT_EQ(Fetch(e).rows.size(), 4u);
}

TEST_P(RotationPage, NoPlanGivesMessageWithoutButtons) {
  struct Case {
    const char* name;
    RotEntry entry;
    const char* message;
  };
  RotEntry no_plan = BySquad();
  no_plan.sessions = "'3'";
  RotEntry unknown_session = BySquad();
  unknown_session.sessions = "'9'";
  RotEntry unknown_group = BySquad();
  unknown_group.event_group = "99";
  const Case cases[] = {
      {"session without plan", no_plan, "No rotation plan is set for this session."},
      {"unknown session", unknown_session, "No rotation plan is set for this session."},
      {"unknown event group", unknown_group, "The event group of this page was not found."},
  };
  for (const auto& c : cases) {
    const Page page = Fetch(c.entry);
    EXPECT_EQ(page.status, 200) << c.name;
    EXPECT_EQ(page.menu, "") << c.name;
    EXPECT_EQ(page.caption, "Rotation Status - Squad A - Flight A") << c.name;
    ASSERT_EQ(page.rows.size(), 1u) << c.name;
    EXPECT_EQ(page.rows[0][0].substr(page.rows[0][0].find('>') + 1), std::string(c.message) + "</td>") << c.name;
  }
  // Without sessions in fields 5 and 14, the meet's lowest session code names the plan.
  RotEntry none = BySquad();
  none.all_sessions = "";
  const Page first = Fetch(none);
  EXPECT_NE(first.menu.find(">Squad B</a>"), std::string::npos);
  EXPECT_EQ(first.menu.find(">Squad C</a>"), std::string::npos);  // plan 1, not plan 2
}

TEST_P(RotationPage, OutOfRangeParametersStayValid) {
  struct Case {
    bool by_squad;
    std::string query;
    std::string caption;
  };
  const Case cases[] = {
      // No heading shows a character that is not a squad or flight letter.
      {true, "&r=2147483647", "Rotation Status - Squad not in the plan - Flight A"},
      {true, "&r=-2147483648", "Rotation Status - Squad not in the plan - Flight A"},
      {true, "&r=10", "Rotation Status - Squad not in the plan - Flight A"},
      {true, "&r=3", "Rotation Status - Squad not in the plan - Flight A"},
      {true, "&r=2&f=26", "Rotation Status - Squad B - Flight Z"},
      {true, "&r=-25&f=-4", "Rotation Status - Squad not in the plan - Flight not in the plan"},
      {false, "&r=2147483647", "Rotation Status - Rotation not in the plan - Flight A"},
      {false, "&r=0", "Rotation Status - Rotation not in the plan - Flight A"},
      {false, "&f=-5", "Rotation Status - Rotation 1 - Flight not in the plan"},
      {false, "&f=27", "Rotation Status - Rotation 1 - Flight not in the plan"},
      {false, "&f=0", "Rotation Status - Rotation 1 - every flight"},
      {false, "&f=2147483647&s=-2147483648", "Rotation Status - Rotation 1 - Flight not in the plan"},
  };
  for (const auto& c : cases) {
    RotEntry e = c.by_squad ? BySquad() : ByRotation();
    const Page page = Fetch(e, c.query);
    EXPECT_EQ(page.status, 200) << c.query;
    EXPECT_TRUE(ValidUtf8(page.body)) << c.query;
    EXPECT_EQ(page.caption, c.caption) << c.query;
    EXPECT_NE(page.menu.find("Flight A</a>"), std::string::npos) << c.query;
  }
  // Outside the plan: the buttons, but an empty table.
  EXPECT_TRUE(Fetch(BySquad(), "&r=2147483647").rows.empty());
  EXPECT_TRUE(Fetch(BySquad(), "&r=3").rows.empty());
  EXPECT_TRUE(Fetch(ByRotation(), "&r=2147483647").rows.empty());
  EXPECT_NE(Fetch(BySquad(), "&r=2147483647").menu.find("href=\"?p=0&r=2147483647&f=1&s=1\""), std::string::npos);
}

TEST_P(RotationPage, MalformedListsAreRefused) {
  const char* levels[] = {"4", "'4') or (1=1", "'4'', '5'", "'4',"};
  for (const char* list : levels) {
    RotEntry e = BySquad();
    e.levels = list;
    EXPECT_EQ(Fetch(e).status, 500) << list;
    RotEntry s = BySquad();
    s.sessions = list;
    EXPECT_EQ(Fetch(s).status, 500) << list;
  }
  RotEntry dates = BySquad();
  dates.latest = "2010-12-31') or ('1'='1";
  dates.earliest = "2010-01-01";
  EXPECT_EQ(Fetch(dates).status, 500);
  dates.latest = "2010-12-31,2011-12-31";
  EXPECT_EQ(Fetch(dates).status, 500);
  // A quoted session with an embedded quote is looked up and queried as one value.
  RotEntry quoted = BySquad();
  quoted.sessions = "'O''1'";
  const Page page = Fetch(quoted);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("No rotation plan is set for this session."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Backends, RotationPage, ::testing::Values(Db::SQLite, Db::PostgreSQL),
                         [](const auto& info) { return info.param == Db::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
}  // namespace galvora::testing
