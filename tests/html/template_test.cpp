/*
 * Checks how templates turn text with <%name%> tags into output, and how the cache hands out
 * templates read from files. A template is parsed from text or a file, filled by tag name, and
 * written out without losing its values, so a row can be refilled and appended to a table tag. The
 * cache tests rewrite, replace and remove files between calls and expect the new content at once.
 * Copies must stay independent, because callers fill in the template they get.
 */
#include "html/template.h"
#include "html/template_cache.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace galvora::html {
namespace {

namespace fs = std::filesystem;

// A fresh folder for template files, removed after the test.
class TemplateFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place with a unique ending, so it needs a writable
    // string, and the folder name is taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "galvora-tmpl-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the path is returned. Binary mode keeps line ends as given.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
  }

  fs::path dir_;
};

// The name is normalised on both sides: blanks, a tab or a line break inside the tag do not
// matter, nor do blanks in the name passed to GetValue.
TEST(Template, TagNamesIgnoreCaseBlanksAndControlCharacters) {
  Template page = Template::FromText("<title><% Title %></title><h1><%\tMEETNAME\r\n%></h1>");
  page.SetValue("title", "Live");
  page.SetValue("meetname", "Spring Open");
  EXPECT_EQ(page.Output(), "<title>Live</title><h1>Spring Open</h1>");
  EXPECT_EQ(page.GetValue("TITLE"), "Live");
  EXPECT_EQ(page.GetValue(" title "), "Live");
}

TEST(Template, RepeatedTagShowsTheValueEverywhere) {
  Template page = Template::FromText("<%meetname%>|<%MeetName%>|<%meetname%>");
  page.SetValue("meetname", "Open");
  EXPECT_EQ(page.Output(), "Open|Open|Open");
}

TEST(Template, UnknownVariableFailsWithTheNameAsGiven) {
  Template page = Template::FromText("<table><%table_row%></table>");
  try {
    page.SetValue("caption", "x");
    // Reached only if SetValue accepted the unknown name. The message must repeat the name exactly
    // as the caller wrote it.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown Variable: caption");
  }
  EXPECT_THROW(page.Append("Caption ", "x"), std::runtime_error);
  // A template with text but no tags at all has no variables either.
  Template plain = Template::FromText("<p>no tags</p>");
  EXPECT_THROW(plain.SetValue("title", "x"), std::runtime_error);
  // Getting an unknown tag is no error.
  EXPECT_EQ(page.GetValue("caption"), "");
}

TEST(Template, RowTemplateRefilledKeepsValuesNotSetAgain) {
  Template table = Template::FromText("<table><%table_row%></table>");
  Template row = Template::FromText("<tr><td><%a%></td><td><%name%></td></tr>");
  row.SetValue("a", "9.500");
  row.SetValue("name", "Ann");
  table.Append("table_row", row.Output());
  // A value stays until it is set again, so the second row repeats 9.500. Callers that want an
  // empty cell must set it.
  row.SetValue("name", "Bea");  // the second row does not set a
  table.Append("table_row", row.Output());
  row.SetValue("a", "8.000");
  row.SetValue("name", "Cat");
  // Setting the old value plus a row has the same effect as Append.
  table.SetValue("table_row", table.GetValue("table_row") + row.Output());
  EXPECT_EQ(table.Output(),
            "<table><tr><td>9.500</td><td>Ann</td></tr><tr><td>9.500</td><td>Bea</td></tr>"
            "<tr><td>8.000</td><td>Cat</td></tr></table>");
  EXPECT_EQ(table.Output(), table.Output());  // output does not reset the values
}

TEST(Template, ValuesAreInsertedLiterallyAndNeverScanned) {
  Template page = Template::FromText("[<%title%>][<%menu%>]");
  // The inserted text contains a tag that does have a value. It must still come out as written, so
  // output is built in one pass over the template and not over its values.
  page.SetValue("title", "<%menu%> & <b>%></b>");
  page.SetValue("menu", "m");
  EXPECT_EQ(page.Output(), "[<%menu%> & <b>%></b>][m]");
}

TEST(Template, OtherTagsAreRemovedAndTextOutsideTagsIsKept) {
  const Template page = Template::FromText(
      "a<%%>b<%  %>c<%INCLUDE:x.htm%>d<%if:cond%>e<%ELSEIF:c2%>f<%EndIf:%>g<%unset%>h<%open");
  // Empty tags, directives and unset variables leave nothing behind, while an opening mark without
  // its end is ordinary text and stays.
  EXPECT_EQ(page.Output(), "abcdefgh<%open");
  // Directives are not variables.
  Template copy = page;
  EXPECT_THROW(copy.SetValue("INCLUDE:x.htm", "v"), std::runtime_error);
  EXPECT_NO_THROW(copy.SetValue("unset", "v"));
  EXPECT_EQ(copy.Output(), "abcdefgvh<%open");
}

TEST(Template, CopiesAreIndependent) {
  const Template prototype = Template::FromText("<%x%>");
  Template first = prototype;
  Template second = prototype;
  first.SetValue("x", "1");
  second.SetValue("x", "2");
  EXPECT_EQ(first.Output(), "1");
  EXPECT_EQ(second.Output(), "2");
  EXPECT_EQ(prototype.Output(), "");
}

TEST_F(TemplateFolder, LoadsFileBytesUnchanged) {
  // The length is given because the text contains a zero byte, where a plain literal would end.
  // The nine bytes of the tag become one, so 20 bytes turn into 12.
  const std::string text("caf\xC3\xA9\r\n<%Title%>\0end", 20);
  Template page = Template::Load(Write("body.htm", text));
  page.SetValue("title", "T");
  EXPECT_EQ(page.Output(), std::string("caf\xC3\xA9\r\nT\0end", 12));
}

TEST_F(TemplateFolder, MissingEmptyOrUnreadableFileGivesAnEmptyObject) {
  const fs::path sub = dir_ / "folder.htm";
  fs::create_directory(sub);
  // A missing file, a file without bytes and a folder are treated alike. Unlike a template with
  // text but no tags, the empty object accepts any name without an error and drops the value.
  for (const fs::path& path : {dir_ / "missing.htm", Write("empty.htm", ""), sub}) {
    SCOPED_TRACE(path.string());
    Template page = Template::Load(path);
    EXPECT_TRUE(page.Empty());
    EXPECT_NO_THROW(page.SetValue("title", "x"));
    EXPECT_NO_THROW(page.Append("anything", "x"));
    EXPECT_EQ(page.GetValue("title"), "");
    EXPECT_EQ(page.Output(), "");
  }
}

TEST_F(TemplateFolder, CacheSeesEveryRewriteAtOnce) {
  TemplateCache cache;
  const fs::path path = Write("row.htm", "A<%x%>");
  Template first = cache.Get(path);
  first.SetValue("x", "1");
  EXPECT_EQ(first.Output(), "A1");

  // Same size, written straight away: file times may not have moved on.
  Write("row.htm", "B<%x%>");
  EXPECT_EQ(cache.Get(path).Output(), "B");

  // Replaced by another file of the same size and the same modification time.
  const auto modified = fs::last_write_time(path);
  const fs::path other = Write("other.htm", "C<%y%>");
  // With size and modification time both equal, these two alone cannot tell the cache that the
  // file was replaced.
  fs::last_write_time(other, modified);
  fs::rename(other, path);
  Template third = cache.Get(path);
  third.SetValue("y", "3");
  EXPECT_EQ(third.Output(), "C3");

  // A removed file gives an empty template, and that result must not stick once the file is back.
  fs::remove(path);
  EXPECT_TRUE(cache.Get(path).Empty());
  Write("row.htm", "D");
  EXPECT_EQ(cache.Get(path).Output(), "D");
}

TEST_F(TemplateFolder, CacheParsesAnUnchangedFileOnce) {
  TemplateCache cache(std::chrono::nanoseconds(0));
  const fs::path path = Write("t.htm", "<%x%>");
  Template a = cache.Get(path);
  a.SetValue("x", "changed");
  EXPECT_EQ(cache.Get(path).Output(), "");  // each Get hands out a fresh copy
  // Two calls so far, one that read the file and one served from the cache. The value set in the
  // first copy did not reach the second.
  EXPECT_EQ(cache.GetStats().reads, 1u);
  EXPECT_EQ(cache.GetStats().hits, 1u);

  Write("t.htm", "longer <%x%>");
  EXPECT_EQ(cache.Get(path).Output(), "longer ");
  EXPECT_EQ(cache.GetStats().reads, 2u);
}

TEST_F(TemplateFolder, CacheServesConcurrentRequests) {
  TemplateCache cache;
  const fs::path path = Write("t.htm", "one<%x%>");
  std::vector<std::thread> threads;
  // One counter per thread, so the threads share no counter and need no lock; they are compared
  // after the joins.
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        Template page = cache.Get(path);
        page.SetValue("x", "!");
        const std::string out = page.Output();
        // Either version is right while the file is being replaced, but a mixture, an empty page
        // or a leftover value is not.
        if (out != "one!" && out != "two!") ++bad[t];
      }
    });
  }
  for (int i = 0; i < 50; ++i) {
    // The new text is written under another name and renamed over the old file, so a reader finds
    // one complete version and not a half-written one.
    const fs::path next = Write("next.htm", i % 2 ? "one<%x%>" : "two<%x%>");
    fs::rename(next, path);
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace galvora::html
