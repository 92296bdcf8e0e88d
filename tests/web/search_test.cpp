// The gymnast search as people type: any case and accents, any word order, full names past the
// page's 29 characters, gyms and countries, numbers; the same on SQLite and PostgreSQL, as HTML
// and as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "support/fixture_meet.h"
#include "web/find_page.h"
#include "web/search_fold.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

enum class Db { SQLite, PostgreSQL };

std::string Header(const HttpResult& result, const std::string& name) {
  const std::string lines = "\r\n" + result.headers + "\r\n";
  const std::size_t at = lines.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + name.size() + 4;
  return lines.substr(start, lines.find("\r\n", start) - start);
}

// Field 25 of a ranking entry: the international style (the gym column shows the country).
std::string InternationalEntry(const std::string& title) {
  std::string entry = RankingEntry(title, "1");
  std::size_t at = 0;
  for (int field = 1; field < 25; ++field) at = entry.find('[', at + 1);
  return entry.replace(at, 3, "[1]");
}

class Search : public ::testing::TestWithParam<Db> {
 protected:
  void SetUp() override {
    meet_ = GetParam() == Db::PostgreSQL ? FixtureMeet::OnPostgres() : std::make_unique<FixtureMeet>();
    FixtureMeet& m = *meet_;
    m.AddMeet(1, "Spring Open");
    m.AddEventGroup(1, {"Vault", "Bars"});
    m.AddGym(10, "Riverside");
    m.AddGym(11, "\xC3\x89toile");  // Étoile
    m.SetHost("1");
    const Columns scored = {{"E1S1", 9.0}, {"E1Final", 9.0}};
    auto with = [&](std::string country) {
      Columns columns = scored;
      columns["Country"] = std::move(country);
      return columns;
    };
    m.AddGymnast(1, 301, "Anastasia-Maria", "Vandenberghe-Kowalczyk", 10, 1, with("BEL"));
    m.AddGymnast(1, 302, "Mia", "M\xC3\xBCller", 11, 1, with("GER"));          // Müller
    m.AddGymnast(1, 303, "\xC5\x81ucja", "Nowak", 11, 1, with("POL"));         // Łucja
    m.AddGymnast(1, 304, "Zo\xC3\xAB", "Muller", 11, 1, with("SUI"));          // Zoë
    m.AddGymnast(1, 305, "Maya", "Davis", 10, 1, with("USA"));
    m.AddGymnast(1, 306, "Cy", "<b>Bold</b>", 10, 1, with("CAN"));
  }
  std::vector<std::string> Queue() const { return {RankingEntry("Vault", "1"), InternationalEntry("Vault Intl")}; }
  std::unique_ptr<FixtureMeet> meet_;
};

std::string Encoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

TEST_P(Search, FindsGymnastsHoweverTheirNameIsSpelt) {
  TestServer server(meet_->uri(), Queue());
  struct Case {
    std::string text;
    std::set<int> found;
  };
  const std::vector<Case> cases = {
      // Case and accents.
      {"Muller", {302, 304}},
      {"m\xC3\xBCller", {302, 304}},
      {"M\xC3\x9CLLER", {302, 304}},
      {"zoe", {304}},
      {"ZO\xC3\x8B", {304}},
      {"lucja", {303}},
      {"\xC5\x81UCJA", {303}},
      // The full name, past the 29 characters the pages show; words in any order.
      {"Kowalczyk", {301}},
      {"kowalczyk anastasia", {301}},
      {"Davis Maya", {305}},
      {"maya   davis", {305}},
      {"davis maya x", {}},
      // A gym lists its gymnasts; so does a country (on the international page).
      {"Riverside", {301, 305, 306}},
      {"etoile", {302, 303, 304}},
      {"pol", {303}},
      {"riverside maya", {305}},
      // A number matches exactly.
      {"303", {303}},
      {"30", {}},
      // Markup in the text is text.
      {"<b>", {306}},
      {"<script>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const HttpResult json = server.Get("/?find=" + Encoded(c.text) + "&format=json");
    ASSERT_EQ(json.status, 200);
    const auto page = nlohmann::json::parse(json.body);
    EXPECT_EQ(page.at("kind"), "find");
    EXPECT_EQ(page.at("find"), c.text);
    std::set<int> found;
    for (const auto& row : page.at("rows")) found.insert(row.at("number").get<int>());
    EXPECT_EQ(found, c.found);
    // The HTML page lists the same gymnasts, by full name, escaped.
    const HttpResult html = server.Get("/?find=" + Encoded(c.text));
    std::size_t listed = 0;
    for (std::size_t at = 0; (at = html.body.find("<strong>", at)) != std::string::npos; ++at) ++listed;
    EXPECT_EQ(listed, c.found.size());
    EXPECT_EQ(html.body.find("<b>Bold"), std::string::npos);
  }
  // The full name is shown beside the page's cut one, with the pages that list her.
  const auto page = nlohmann::json::parse(server.Get("/?find=kowalczyk&format=json").body);
  const auto& gymnast = page.at("rows").at(0);
  EXPECT_EQ(gymnast.at("full_name"), "Anastasia-Maria Vandenberghe-Kowalczyk");
  EXPECT_EQ(gymnast.at("name"), "Anastasia-Maria Vandenberghe-");
  EXPECT_EQ(gymnast.at("gym"), "Riverside");
  EXPECT_EQ(gymnast.at("country"), "BEL");
  ASSERT_EQ(gymnast.at("pages").size(), 2u);  // listed by gym on one page, by country on the other
  EXPECT_EQ(gymnast.at("pages")[0].at("page"), 0);
  EXPECT_EQ(gymnast.at("pages")[1].at("title"), "Vault Intl");
  EXPECT_EQ(gymnast.at("pages")[0].at("score"), 9.0);
  EXPECT_EQ(gymnast.at("pages")[0].at("place"), 1);
  EXPECT_NE(server.Get("/?find=kowalczyk").body.find("Anastasia-Maria Vandenberghe-Kowalczyk</strong>"),
            std::string::npos);
  // The format is part of what is kept: HTML and JSON of one search are told apart.
  EXPECT_EQ(Header(server.Get("/?find=davis"), "Content-Type"), "text/html");
  EXPECT_EQ(Header(server.Get("/?find=davis&format=json"), "Content-Type"), "application/json; charset=utf-8");
  EXPECT_EQ(Header(server.Get("/?find=davis"), "Content-Type"), "text/html");
}

INSTANTIATE_TEST_SUITE_P(Backends, Search, ::testing::Values(Db::SQLite, Db::PostgreSQL),
                         [](const auto& info) { return info.param == Db::SQLite ? "SQLite" : "PostgreSQL"; });

TEST(SearchFold, FoldsCaseAndAccentsOfEveryLetter) {
  EXPECT_EQ(web::FoldForSearch("M\xC3\x9CLLER \xC5\x81ucja Zo\xC3\xAB Stra\xC3\x9F" "e \xC3\x98ster"),
            "muller lucja zoe strasse oster");
  EXPECT_EQ(web::FoldForSearch("Bad\xFF"), "bad\xEF\xBF\xBD");
  EXPECT_EQ(web::SearchWords(" a  b\tc "), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace galvora::testing
