// The spectators' additions served by the real server: entity tags and 304 answers, the hall
// scoreboard, the QR poster page and the gymnast search.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fixture_meet.h"
#include "web/entity_tag.h"
#include "web/find_page.h"
#include "web/http_response.h"
#include "web/qr_page.h"
#include "json_twin.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

using namespace galvora::web;

// The scores are chosen for the places the tests expect. On Vault, Ann and Bea tie at 9.0 and
// share place 1 with a "*", ahead of Cy's 8.5. On Bars, Bea's 8.5 beats Ann's 8.0 and Cy has no
// score. The "&", "'" and "<" in the names exercise escaping. Changing a score or number here
// breaks literal values further down.
void AddMeet(FixtureMeet& meet) {
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, {"Vault", "Bars"});
  meet.AddGym(10, "Aces & Co");
  meet.AddGym(11, "Bolts");
  meet.SetHost("1");
  meet.AddGymnast(1, 101, "Ann", "Amber", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}, {"E2S1", 8.0}, {"E2Final", 8.0}});
  meet.AddGymnast(1, 102, "Bea", "O'Brien", 11, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}, {"E2S1", 8.5}, {"E2Final", 8.5}});
  meet.AddGymnast(1, 7, "Cy", "<Script>", 11, 1, {{"E1S1", 8.5}, {"E1Final", 8.5}});
}

// The value of the response header `name` (written as the server writes it), or "".
std::string Header(const HttpResult& result, const std::string& name) {
  // A line break is added at both ends so that the first and last lines match like the others and
  // the search for the end of a value finds one. The name is compared case-sensitively.
  const std::string lines = "\r\n" + result.headers + "\r\n";
  const std::size_t at = lines.find("\r\n" + name + ": ");
  if (at == std::string::npos) return "";
  // The 4 covers the "\r\n" before the name and the ": " after it.
  const std::size_t start = at + name.size() + 4;
  return lines.substr(start, lines.find("\r\n", start) - start);
}

// Sends a GET with extra request headers. Callers end each header line in `headers` with its own
// "\r\n", so several can be joined into one string.
HttpResult GetWith(const TestServer& server, const std::string& target, const std::string& headers) {
  // Casting const away is well defined here because the servers passed in are declared as
  // non-const locals.
  return HttpGet(const_cast<TestServer&>(server).port(), target, headers);
}

// GoogleTest builds a new fixture object for each test, so the scores one test changes through
// Exec do not reach the next.
class SpectatorPages : public ::testing::Test {
 protected:
  SpectatorPages() { AddMeet(meet_); }
  // A page number is an index into this list: 0 is Vault, 1 Bars and 2 All Around. The tests write
  // these numbers into their targets, and an entry pushed onto the end becomes page 3.
  std::vector<std::string> Queue() const {
    return {RankingEntry("Vault", "1"), RankingEntry("Bars", "2"), RankingEntry("All Around", "-1")};
  }
  // The servers are locals of the test bodies, so they are destroyed before the database they
  // read.
  FixtureMeet meet_;
};

// ---- Entity tags ----

TEST(EntityTag, DependsOnTheBytesAndMatchesIfNoneMatchLists) {
  const std::string tag = EntityTag("<p>page</p>");
  EXPECT_EQ(tag, EntityTag("<p>page</p>"));
  EXPECT_NE(tag, EntityTag("<p>page</p> "));
  // The suffix keeps the tags of two encodings of one text apart.
  EXPECT_NE(tag, EntityTag("<p>page</p>", "-gz"));
  // 32 characters between two quotes. The substr calls in the cases below depend on this layout.
  EXPECT_EQ(tag.size(), 34u);
  EXPECT_TRUE(tag.starts_with('"') && tag.ends_with('"'));
  struct Case {
    std::string header;
    bool hit;
  };
  // A hit needs the whole quoted tag. It may stand anywhere in a comma-separated list, with or
  // without the weak prefix W/, and "*" matches too. The shortened case keeps 31 of the 32
  // characters inside valid quotes, so it fails on the comparison and not on the syntax.
  const std::vector<Case> cases = {
      {tag, true},
      {"W/" + tag, true},
      {"\"x\", " + tag, true},
      {"\"x\",W/" + tag + " ", true},
      {"*", true},
      {"", false},
      {"\"x\"", false},
      {tag.substr(1, 32), false},           // unquoted
      {tag.substr(0, 33), false},           // unterminated
      {"\"" + tag.substr(1, 31) + "\"", false},
      {"x, " + tag, false},                 // malformed before the tag
  };
  for (const Case& c : cases) EXPECT_EQ(NoneMatchHits(c.header, tag), c.hit) << c.header;
  EXPECT_FALSE(NoneMatchHits("*", ""));  // pages without a tag (errors) are always sent
}

TEST_F(SpectatorPages, AnUnchangedPageIsAnsweredWith304UntilACommitChangesIt) {
  TestServer server(meet_.uri(), Queue());
  const HttpResult first = server.Get("/?p=0");
  ASSERT_EQ(first.status, 200);
  const std::string tag = Header(first, "ETag");
  ASSERT_FALSE(tag.empty());
  EXPECT_EQ(Header(first, "Cache-Control"), "no-cache");

  const HttpResult zipped = GetWith(server, "/?p=0", "Accept-Encoding: gzip\r\n");
  const std::string zip_tag = Header(zipped, "ETag");
  EXPECT_NE(zip_tag, tag) << "the gzip form is another representation";
  // The tag of the gzip form is good only for a request that would get the gzip form again. The
  // next line sends the same tag without Accept-Encoding and must receive the full page, since the
  // plain bytes are different ones.
  EXPECT_EQ(GetWith(server, "/?p=0", "Accept-Encoding: gzip\r\nIf-None-Match: " + zip_tag + "\r\n").status, 304);
  EXPECT_EQ(GetWith(server, "/?p=0", "If-None-Match: " + zip_tag + "\r\n").status, 200);

  const HttpResult same = GetWith(server, "/?p=0", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(same.status, 304);
  EXPECT_TRUE(same.body.empty());
  // The 304 repeats the tag, so the client can go on using it for the copy it holds.
  EXPECT_EQ(Header(same, "ETag"), tag);
  EXPECT_EQ(GetWith(server, "/?p=1", "If-None-Match: " + tag + "\r\n").status, 200) << "another page";

  // The score is written straight to the database, past the server, so the 200 that follows shows
  // that the server notices the commit without being told.
  meet_.Exec("update gymnasts set e1s1 = 9.7, e1final = 9.7 where meetid = 1 and num = 7");
  const HttpResult changed = GetWith(server, "/?p=0", "If-None-Match: " + tag + "\r\n");
  EXPECT_EQ(changed.status, 200);
  EXPECT_NE(changed.body.find("9.700"), std::string::npos);
  const std::string new_tag = Header(changed, "ETag");
  EXPECT_NE(new_tag, tag);
  // The new tag must work at once. Otherwise a client would download the changed page again on
  // each poll.
  EXPECT_EQ(GetWith(server, "/?p=0", "If-None-Match: " + new_tag + "\r\n").status, 304);

  // A second server on the same database names the same page with the same tag.
  TestServer other(meet_.uri(), Queue());
  EXPECT_EQ(Header(other.Get("/?p=0"), "ETag"), new_tag);
  EXPECT_EQ(GetWith(other, "/?p=0", "If-None-Match: " + new_tag + "\r\n").status, 304);
}

TEST_F(SpectatorPages, A304AnswerFitsInAFewHundredBytes) {
  TestServer server(meet_.uri(), Queue());
  // The tag has to come from a gzip request because the request measured below also asks for gzip;
  // the plain form's tag would give a 200.
  const std::string tag = Header(GetWith(server, "/?p=0", "Accept-Encoding: gzip\r\n"), "ETag");
  const HttpResult same = GetWith(server, "/?p=0", "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n");
  EXPECT_EQ(same.status, 304);
  // The status line is part of `headers`, so it counts towards the size checked below.
  EXPECT_TRUE(same.headers.starts_with("HTTP/1.1 304 Not Modified\r\n")) << same.headers;
  EXPECT_TRUE(same.body.empty());
  // The 4 bytes are the two line breaks that end the header block, which leaves at most 296 for
  // `headers` itself.
  EXPECT_LE(same.headers.size() + 4, 300u) << same.headers;  // status line, headers and the blank line
}

// ---- JSON of every page ----

// A [Team] entry of meet 1, event group 1 (two apparatus), listing each team's gymnasts.
std::string TeamPageWithGymnasts() {
  // The fields are read by position. An empty one is still written as "[]", so leaving one out
  // would shift all that follow.
  const std::vector<std::string> fields = {"Teams", "Team", "1", "", "", "", "", "0", "-1", "", "1", "0",
                                           "0",     "",     "0", "0", "0", "1", "0", "2",  "0", "0"};
  std::string entry;
  for (const auto& f : fields) entry += "[" + f + "]";
  return entry;
}

TEST_F(SpectatorPages, JsonRowsAreTheHtmlRowsEvenForHostileNames) {
  // Quotes, backslashes, control characters, non-ASCII letters and bytes that are not UTF-8.
  meet_.AddGym(12, "Gym \\ \"Q\" \x01\t<b>");
  // \xC3\xAB is a valid UTF-8 letter and must survive, as must the control characters \x02 and
  // \x1F, which JSON can carry only in escaped form.
  meet_.AddGymnast(1, 200, "Zo\xC3\xAB \"Zed\"", "Back\\slash\x02\x1F", 12, 1,
                   {{"E1S1", 8.0}, {"E1Final", 8.0}, {"E2S1", 9.9}, {"E2Final", 9.9}});
  // \xFF and \xFE can occur nowhere in UTF-8, and \xC3 starts a two-byte letter that the following
  // space cuts short. The entities are literal text of the name and must not be decoded.
  meet_.AddGymnast(1, 201, "Bad\xFF\xFE", "\xC3 &amp; &#39;", 12, 1, {{"E1S1", 7.5}, {"E1Final", 7.5}});
  std::vector<std::string> queue = Queue();
  queue.push_back(TeamPageWithGymnasts());
  TestServer server(meet_.uri(), queue, ShippedTemplates(), "Meet \"\\\x03\xC3\xA9\xFF");
  // The loop takes in the team page as well as the rankings. Nothing is written between the two
  // requests for a page, so both forms describe the same database state.
  for (std::size_t p = 0; p < queue.size(); ++p) {
    const std::string target = "/?p=" + std::to_string(p);
    const HttpResult json = server.Get(target + "&format=json");
    ASSERT_EQ(json.status, 200);
    ExpectJsonTwin(json.body, server.Get(target).body, target);
  }
  // The bad bytes are replaced, everything else is kept as it is.
  const auto page = nlohmann::json::parse(server.Get("/?p=0&format=json").body);
  // \xC3\xA9 is a whole letter and stays, while the lone \xFF becomes \xEF\xBF\xBD, the UTF-8 form
  // of the replacement character U+FFFD.
  EXPECT_EQ(page.at("meet"), "Meet \"\\\x03\xC3\xA9\xEF\xBF\xBD");
  EXPECT_EQ(page.at("kind"), "apparatus");
  const auto& rows = page.at("rows");
  // Three gymnasts from AddMeet and the two added here, by score: 9.0, 9.0, 8.5, 8.0, 7.5. This is
  // an ASSERT because the lines below index up to rows[4].
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(page.at("version"), 1);
  // What the HTML shows as "1*" is split in JSON into a numeric place and a separate mark.
  EXPECT_EQ(rows[0].at("place"), 1);
  EXPECT_EQ(rows[0].at("mark"), "*");
  EXPECT_EQ(rows[1].at("name"), "Bea O'Brien");
  EXPECT_EQ(rows[3].at("name"), "Zo\xC3\xAB \"Zed\" Back\\slash\x02\x1F");
  EXPECT_EQ(rows[3].at("gym"), "Gym \\ \"Q\" \x01\t<b>");
  EXPECT_TRUE(rows[3].at("country").is_null());
  // Three bad bytes give three replacement characters, one for each.
  EXPECT_EQ(rows[4].at("name"), "Bad\xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD &amp; &#39;");
  EXPECT_EQ(rows[4].at("score"), 7.5);
  // The distance to the leader: 9.0 - 7.5 = 1.5.
  EXPECT_EQ(rows[4].at("behind"), 1.5);
  EXPECT_EQ(rows[4].at("number"), 201);
  // Cy has no Bars score yet: listed, but not scored.
  const auto bars = nlohmann::json::parse(server.Get("/?p=1&format=json").body);
  // Without this flag the test would pass if Cy's row were missing, as the loop would then check
  // nothing.
  bool listed = false;
  for (const auto& row : bars.at("rows")) {
    // Cy is looked up by number and not by index because gymnast 201 has no Bars score either, so
    // a fixed position would rest on how unscored rows are ordered.
    if (row.at("number") != 7) continue;
    listed = true;
    EXPECT_EQ(row.at("scored"), false);
    EXPECT_TRUE(row.at("score").is_null());
    EXPECT_TRUE(row.at("behind").is_null());
  }
  EXPECT_TRUE(listed);
  const auto team = nlohmann::json::parse(server.Get("/?p=3&format=json").body);
  EXPECT_EQ(team.at("kind"), "team");
  EXPECT_EQ(team.at("rows")[0].at("type"), "team");
  // Must stop the test on failure: indexing an empty array through a const json value is undefined
  // behaviour.
  ASSERT_FALSE(team.at("rows")[0].at("members").empty());
  EXPECT_EQ(team.at("rows")[0].at("members")[0].at("type"), "member");
}

TEST_F(SpectatorPages, JsonIsServedWithItsOwnTypeAndTagAndIsAsFreshAsThePage) {
  TestServer server(meet_.uri(), Queue());
  const HttpResult html = server.Get("/?p=0");
  for (int round = 0; round < 2; ++round) {  // built, then kept
    const HttpResult json = server.Get("/?p=0&format=json");
    ASSERT_EQ(json.status, 200);
    EXPECT_EQ(Header(json, "Content-Type"), "application/json; charset=utf-8");
    // The tag is computed from the exact bytes sent, so the kept copy in the second round must be
    // identical to the built one.
    EXPECT_EQ(Header(json, "ETag"), EntityTag(json.body));
    EXPECT_NE(Header(json, "ETag"), Header(html, "ETag"));
    EXPECT_EQ(Header(server.Get("/?p=0"), "Content-Type"), "text/html") << "the HTML page keeps its own";
  }
  const std::string tag = Header(server.Get("/?p=0&format=json"), "ETag");
  EXPECT_EQ(GetWith(server, "/?p=0&format=json", "If-None-Match: " + tag + "\r\n").status, 304);
  const std::string zip_tag = Header(GetWith(server, "/?p=0&format=json", "Accept-Encoding: gzip\r\n"), "ETag");
  EXPECT_EQ(GetWith(server, "/?p=0&format=json", "Accept-Encoding: gzip\r\nIf-None-Match: " + zip_tag + "\r\n").status,
            304);

  // 9.7 lifts Cy from third on Vault to first, which is why rows[0] is checked below.
  meet_.Exec("update gymnasts set e1s1 = 9.7, e1final = 9.7 where meetid = 1 and num = 7");
  const HttpResult changed = GetWith(server, "/?p=0&format=json", "If-None-Match: " + tag + "\r\n");
  ASSERT_EQ(changed.status, 200);
  EXPECT_NE(Header(changed, "ETag"), tag);
  const auto page = nlohmann::json::parse(changed.body);
  EXPECT_EQ(page.at("rows")[0].at("name"), "Cy <Script>");
  EXPECT_EQ(page.at("rows")[0].at("score"), 9.7);

  // The home page and a page number past the queue list the queued pages.
  for (const char* target : {"/?format=json", "/?p=42&format=json"}) {
    const HttpResult home = server.Get(target);
    ASSERT_EQ(home.status, 200) << target;
    const auto listed = nlohmann::json::parse(home.body);
    EXPECT_EQ(listed.at("kind"), "home");
    // The three entries of Queue(). The "page" value counts from 0, so it can be used directly as
    // p.
    ASSERT_EQ(listed.at("rows").size(), 3u);
    EXPECT_EQ(listed.at("rows")[2].at("title"), "All Around");
    EXPECT_EQ(listed.at("rows")[2].at("page"), 2);
  }
}

// ---- Hall scoreboard ----

TEST_F(SpectatorPages, TheBoardShowsTheListedPagesInTurn) {
  TestServer server(meet_.uri(), Queue());
  struct Case {
    std::string target;
    std::string title;     // the page shown
    std::string position;  // "k / n"
    std::string next;
  };
  // In "9,1,x,1,-1,0" the 9, x and -1 name no page and the second 1 is a repeat, which leaves 0,1.
  // An index past the end still shows a page: i=3 on two pages gives "2 / 2", and the next link
  // returns to i=0. A single page has an empty position and links to itself. The links contain
  // "&amp;" because they are compared as written in the HTML attribute.
  const std::vector<Case> cases = {
      // The listed pages go in the queue's order, whatever the order of the list.
      {"/?board=2,0", "Vault", "1 / 2", "?board=0,2&amp;i=1"},
      {"/?board=2,0&i=1", "All Around", "2 / 2", "?board=0,2&amp;i=0"},
      {"/?board=0,2&i=3", "All Around", "2 / 2", "?board=0,2&amp;i=0"},
      // Unknown and repeated page numbers are left out.
      {"/?board=9,1,x,1,-1,0", "Vault", "1 / 2", "?board=0,1&amp;i=1"},
      {"/?board", "Vault", "1 / 3", "?board=0,1,2&amp;i=1"},
      {"/?board=&i=2", "All Around", "3 / 3", "?board=0,1,2&amp;i=0"},
      {"/?board=1", "Bars", "", "?board=1&amp;i=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const HttpResult board = server.Get(c.target);
    ASSERT_EQ(board.status, 200);
    EXPECT_NE(board.body.find("<p id=\"pagetitle\">" + c.title + "</p>"), std::string::npos);
    EXPECT_NE(board.body.find("<span id=\"position\">" + c.position + "</span>"), std::string::npos);
    EXPECT_NE(board.body.find("data-next=\"" + c.next + "\""), std::string::npos);
    EXPECT_EQ(board.body.find("id=\"nav\""), std::string::npos) << "no menu";
    // Ann is listed on all three queued pages, so her row shows that the table was rendered
    // whichever page has its turn.
    EXPECT_NE(board.body.find("<td class=\"name\">Ann Amber</td>"), std::string::npos);
  }
  // A list without a single known page is not an error and does not fall back to the whole queue,
  // unlike an empty list.
  const HttpResult none = server.Get("/?board=7,8");
  EXPECT_EQ(none.status, 200);
  EXPECT_NE(none.body.find("<main id=\"main\"></main>"), std::string::npos);
}

TEST_F(SpectatorPages, AnyBoardListCostsAtMostTheBuildsOfItsPages) {
  TestServer server(meet_.uri(), Queue());
  // Eight lists with four indexes each make 32 requests. Reordered, repeated and unknown numbers
  // must not cause builds of their own, or clients could make the server work by varying the list.
  const std::vector<std::string> lists = {"0,1,2", "2,1,0", "1,0,2,2,1", "0,2", "2,0,9", "1", "0,0,0,1,2,77", ""};
  for (const std::string& list : lists)
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(server.Get("/?board=" + list + "&i=" + std::to_string(i)).status, 200) << list << " " << i;
  // Every board above shows one of three pages, and nothing changed meanwhile.
  EXPECT_LE(server.pages().CacheStats().builds, 3u);
}

TEST_F(SpectatorPages, TheBoardIsAsFreshAsThePages) {
  TestServer server(meet_.uri(), Queue());
  // This first request also leaves a built page behind, so the check after the update fails if
  // that old page is served again.
  ASSERT_NE(server.Get("/?board=0").body.find("9.000"), std::string::npos);
  meet_.Exec("update gymnasts set e1s1 = 9.45, e1final = 9.45 where meetid = 1 and num = 101");
  EXPECT_NE(server.Get("/?board=0").body.find("9.450"), std::string::npos);
}

// ---- QR poster ----

TEST(QrPage, TheAddressComesFromThePublicUrlOrAPlainHostHeader) {
  // A configured public address wins over the Host header and is used unchanged.
  EXPECT_EQ(SpectatorAddress("https://results.example.org/", "10.0.0.5:8080"), "https://results.example.org/");
  EXPECT_EQ(SpectatorAddress("", "10.0.0.5:8080"), "http://10.0.0.5:8080/");
  EXPECT_EQ(SpectatorAddress("", "[::1]:80"), "http://[::1]:80/");
  // The Host value comes from the client and ends up in the page and its QR code, so one with
  // spaces, markup, a path or line breaks gives no address at all.
  for (const char* bad : {"", "a b", "x\"><script>", "host/path", "h\r\nx: y"})
    EXPECT_EQ(SpectatorAddress("", bad), "") << bad;
  EXPECT_EQ(SpectatorAddress("", std::string(256, 'a')), "");
  // Without an address the page says so in words and draws no code.
  EXPECT_NE(QrPageBody("").find("not known"), std::string::npos);
  EXPECT_EQ(QrPageBody("").find("<svg"), std::string::npos);
  // The largest QR code holds 2953 bytes, so 5000 cannot be encoded and the function throws.
  EXPECT_THROW(QrSvg(std::string(5000, 'x')), std::runtime_error);
}

TEST_F(SpectatorPages, TheQrPageFollowsTheHostHeaderAndIsKeptPerAddress) {
  TestServer server(meet_.uri(), Queue());
  // The request is written out by hand so that the test can choose the Host header.
  const auto qr = [&](const std::string& host) {
    return HttpRaw(server.port(), "GET /?qr HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
  };
  const HttpResult a = qr("hall.local:8080");
  const HttpResult b = qr("192.168.1.20");
  ASSERT_EQ(a.status, 200);
  EXPECT_NE(a.body.find("<svg"), std::string::npos);
  EXPECT_NE(a.body.find(">http://hall.local:8080/</a>"), std::string::npos);
  EXPECT_NE(b.body.find(">http://192.168.1.20/</a>"), std::string::npos);
  EXPECT_EQ(b.body.find("hall.local"), std::string::npos) << "a page kept for another Host";
  // The address is part of the page's bytes, so the tags differ and a browser cannot reuse one
  // address's poster for another.
  EXPECT_NE(Header(a, "ETag"), Header(b, "ETag"));

  // Set while the server is running and after posters were served for this Host, so the next
  // request must not return the kept one. The "&" and quotes in the address must come out escaped.
  server.console().SetPublicUrl("https://results.example.org/?a=1&b=\"2\"");
  const HttpResult pub = qr("hall.local:8080");
  EXPECT_NE(pub.body.find(">https://results.example.org/?a=1&amp;b=&quot;2&quot;</a>"), std::string::npos);
  EXPECT_EQ(pub.body.find("hall.local"), std::string::npos);
  // With a public address the Host header does not matter.
  EXPECT_EQ(Header(qr("a.example"), "ETag"), Header(qr("b.example"), "ETag"));
}

// ---- Follow a gymnast ----

TEST_F(SpectatorPages, TheSearchFindsTeamMembersWithTheirTeamsGym) {
  std::vector<std::string> queue = Queue();
  queue.push_back(TeamPageWithGymnasts());
  TestServer server(meet_.uri(), queue);
  const HttpResult found = server.Get("/?find=o%27brien");
  ASSERT_EQ(found.status, 200);
  // The part after "#" stays in the browser and carries the gymnast's number to the linked page.
  EXPECT_NE(found.body.find("<a href=\"?p=0#n=102\">Vault</a>: place 1*, 9.000"), std::string::npos);
  // The team page lists her under her gym's team, without a place of her own.
  EXPECT_NE(found.body.find("<a href=\"?p=3#n=102\">Teams</a>: place -</li>"), std::string::npos) << found.body;
}

TEST(FindPage, MatchesNameWordsWithoutCaseOrAccentsAndNumbersExactly) {
  struct Case {
    const char* text;
    const char* name;
    const char* number;
    bool match;
  };
  // Part of a word is enough for a name, so "AMB" finds Amber, but a number must be complete: "10"
  // does not find 101. Words may come in any order and all of them must match, so "zoe black"
  // fails on "black". An empty text matches nobody.
  const Case cases[] = {
      {"ann", "Ann Amber", "101", true},   {"AMB", "Ann Amber", "101", true},
      {"101", "Ann Amber", "101", true},   {"10", "Ann Amber", "101", false},
      {"zoë", "Zoë White", "5", true},     {"ZOË", "Zoë White", "5", true},
      {"white zoe", "Zoë White", "5", true}, {"zoe black", "Zoë White", "5", false},
      {"", "Ann", "1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(FindMatches(c.text, c.name, c.number), c.match) << c.text << " / " << c.name;
}

TEST_F(SpectatorPages, TheSearchListsGymnastsWithTheirPagesPlacesAndLinks) {
  TestServer server(meet_.uri(), Queue());
  const HttpResult found = server.Get("/?find=o%27brien");
  ASSERT_EQ(found.status, 200);
  EXPECT_NE(found.body.find("value=\"o&#39;brien\""), std::string::npos) << "the box keeps the text";
  EXPECT_NE(found.body.find("<strong>102 &ndash; Bea O&#39;Brien</strong> <span class=\"gym\">Bolts</span>"),
            std::string::npos);
  EXPECT_NE(found.body.find("<a href=\"?p=0#n=102\">Vault</a>: place 1*, 9.000"), std::string::npos);
  // Bea leads Bars alone with 8.5, so this place has no "*", unlike her tie on Vault.
  EXPECT_NE(found.body.find("<a href=\"?p=1#n=102\">Bars</a>: place 1, 8.500"), std::string::npos);
  EXPECT_NE(found.body.find("<a href=\"?p=2#n=102\">All Around</a>"), std::string::npos);
  EXPECT_EQ(found.body.find("Ann Amber"), std::string::npos);

  const HttpResult by_number = server.Get("/?find=7");
  EXPECT_NE(by_number.body.find("<strong>7 &ndash; Cy &lt;Script&gt;</strong>"), std::string::npos);
  // The capital S matters: the search is case-sensitive, so a script tag belonging to the page
  // itself would not be mistaken for the name.
  EXPECT_EQ(by_number.body.find("<Script>"), std::string::npos);

  const HttpResult hostile = server.Get("/?find=%3Cscript%3E%22x");
  EXPECT_NE(hostile.body.find("&ldquo;&lt;script&gt;&quot;x&rdquo;"), std::string::npos);
  // The trailing "x ties the check to the query text, so script tags of the page's own do not
  // count.
  EXPECT_EQ(hostile.body.find("<script>\"x"), std::string::npos);
  EXPECT_NE(hostile.body.find("No gymnast"), std::string::npos);

  // "+%20+" decodes to three spaces, and a text of blanks is treated like an empty one: the hint
  // is shown and no search is made.
  for (const char* empty : {"/?find=", "/?find=+%20+"}) {
    const HttpResult box = server.Get(empty);
    EXPECT_EQ(box.status, 200);
    EXPECT_NE(box.body.find("Type part of a name"), std::string::npos) << empty;
    EXPECT_EQ(box.body.find("class=\"found\""), std::string::npos) << empty;
  }
  // As fresh as the pages it reads.
  meet_.Exec("update gymnasts set e2s1 = 7.25, e2final = 7.25 where meetid = 1 and num = 102");
  // At 7.25 Bea falls behind Ann's 8.0, from place 1 to place 2.
  EXPECT_NE(server.Get("/?find=o%27brien").body.find("<a href=\"?p=1#n=102\">Bars</a>: place 2, 7.250"),
            std::string::npos);
  // At most 64 characters of the query are used.
  const HttpResult long_query = server.Get("/?find=" + std::string(63, 'x') + "yz");
  // 63 x's and the y make 64 characters, so the z is cut off.
  EXPECT_NE(long_query.body.find("value=\"" + std::string(63, 'x') + "y\""), std::string::npos);
}

TEST_F(SpectatorPages, TheSearchShowsAtMostFiftyGymnasts) {
  // Numbers 200 to 259 do not collide with those from AddMeet, and all 60 names match "many", ten
  // more than can be shown.
  for (int i = 0; i < 60; ++i)
    meet_.AddGymnast(1, 200 + i, "Many", "Gymnast" + std::to_string(i), 10, 1, {{"E1S1", 8.0}, {"E1Final", 8.0}});
  TestServer server(meet_.uri(), {RankingEntry("Vault", "1")});
  const HttpResult found = server.Get("/?find=many");
  std::size_t count = 0;
  // Each gymnast found has one <strong> element, so counting the tags counts the gymnasts. The
  // ++at moves past the current match; without it the search would find the same tag for ever.
  for (std::size_t at = 0; (at = found.body.find("<strong>", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, kMaxFoundGymnasts);
  // The limit is spelled out here, so changing kMaxFoundGymnasts means changing this text, and
  // adding more gymnasts above if the new limit is 60 or more.
  EXPECT_NE(found.body.find("More than 50 gymnasts match"), std::string::npos);
}

}  // namespace
}  // namespace galvora::testing
