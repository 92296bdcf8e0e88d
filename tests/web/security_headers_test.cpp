// Security headers on every kind of answer, and the inline-content hashes they are built from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "html/inline_hashes.h"
#include "support/fixture_meet.h"
#include "web/security_headers.h"
#include "security_headers_check.h"
#include "web_harness.h"

namespace galvora::testing {
namespace {

TEST(InlineHashes, ListsStaticInlineBlocksOnly) {
  const html::InlineHashes found = html::FindInlineHashes(
      "<STYLE>p{}</STYLE><script src=\"a.js\"></script><script>go()</script>"
      "<script type=\"module\">x</script><script>var r = <%refreshrate%>;</script><scripts>no</scripts>"
      "<p style=\"color: red\"><i style='a'><b style=\"<%x%>\">");
  EXPECT_EQ(found.styles, (std::vector<std::string>{html::HashSource("p{}")}));
  EXPECT_EQ(found.scripts, (std::vector<std::string>{html::HashSource("go()"), html::HashSource("x")}));
  EXPECT_EQ(found.style_attributes, (std::vector<std::string>{html::HashSource("color: red"), html::HashSource("a")}));
  // The known value of an empty text (base64 of SHA-256("")).
  EXPECT_EQ(html::HashSource(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(SecurityHeaders, JsonAloneMayBeReadByOtherSites) {
  const auto json = web::SecurityHeaders("application/json; charset=utf-8", "");
  const auto html = web::SecurityHeaders("text/html", "default-src 'none'");
  auto has = [](const auto& headers, const std::string& name) {
    for (const auto& [n, v] : headers)
      if (n == name) return true;
    return false;
  };
  EXPECT_TRUE(has(json, "Access-Control-Allow-Origin"));
  EXPECT_FALSE(has(html, "Access-Control-Allow-Origin"));
}

TEST(SecurityHeaders, EveryKindOfAnswerCarriesThem) {
  FixtureMeet meet;
  meet.AddMeet(1, "Spring Open");
  meet.AddEventGroup(1, {"Vault", "Bars"});
  meet.AddGym(10, "Aces");
  meet.SetHost("1");
  meet.AddGymnast(1, 101, "Ann", "Amber", 10, 1, {{"E1S1", 9.0}, {"E1Final", 9.0}});
  TestServer server(meet.uri(), {RankingEntry("Vault", "1")});
  for (const char* target : {"/", "/?p=0", "/?p=0&format=json", "/?format=json", "/?board", "/?qr", "/?find=ann",
                             "/?find=ann&format=json", "/nothing-here"}) {
    const HttpResult result = server.Get(target);
    ExpectSecurityHeaders(result, target);
    const bool json = std::string_view(target).find("format=json") != std::string_view::npos;
    EXPECT_EQ(HeaderOf(result, "Access-Control-Allow-Origin"), json ? "*" : "") << target;
    if (result.status == 200 && !json) {
      // The page's own scripts are allowed, nothing else; the menu's style attribute by its hash.
      const std::string policy = HeaderOf(result, "Content-Security-Policy");
      EXPECT_NE(policy.find("script-src 'sha256-"), std::string::npos) << policy;
      EXPECT_NE(policy.find("'unsafe-hashes' " + html::HashSource("line-height: 175%")), std::string::npos);
      EXPECT_NE(policy.find("img-src 'self' data:"), std::string::npos);
      EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
    }
  }
  EXPECT_EQ(server.Get("/nothing-here").status, 404);
  // A 304 carries them too, but no policy: the stored page's own stays in force (a policy on
  // the 304 would replace it).
  for (const char* target : {"/?p=0", "/?p=0&format=json"}) {
    const std::string tag = HeaderOf(server.Get(target), "ETag");
    const HttpResult same = HttpGet(server.port(), target, "If-None-Match: " + tag + "\r\n");
    ASSERT_EQ(same.status, 304);
    EXPECT_EQ(HeaderOf(same, "Content-Security-Policy"), "") << target;
    EXPECT_EQ(HeaderOf(same, "Referrer-Policy"), "no-referrer") << target;
    EXPECT_EQ(HeaderOf(same, "X-Content-Type-Options"), "nosniff") << target;
    const bool json = std::string_view(target).find("json") != std::string_view::npos;
    EXPECT_EQ(HeaderOf(same, "Access-Control-Allow-Origin"), json ? "*" : "") << target;
  }
  // The menu marks the current page for screen readers and hides its separators.
  const std::string page = server.Get("/?p=0").body;
  EXPECT_NE(page.find("<a id=\"navbtnsel\" href=\"?p=0\" aria-current=\"page\">Vault</a>"), std::string::npos);
  EXPECT_NE(page.find("<span aria-hidden=\"true\"> | </span><a id=\"navbtnsel\""), std::string::npos);
  EXPECT_EQ(page.find(" onclick="), std::string::npos);
}

}  // namespace
}  // namespace galvora::testing
