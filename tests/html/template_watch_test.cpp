// The template watch vouches for a page's template files only while none of them changed:
// every kind of edit moves its generation, and files it cannot see are left to their stamps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "html/template_file.h"
#include "html/template_watch.h"

namespace galvora::html {
namespace {

namespace fs = std::filesystem;

class TemplateWatchTest : public ::testing::Test {
 protected:
  TemplateWatchTest() {
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "other");
    Write("body.htm", "<html>[table]</html>");
    Write("row.htm", "<tr>[name]</tr>");
  }
  ~TemplateWatchTest() override { fs::remove_all(dir_); }

  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  TemplateUse Use(const std::string& name) const { return {dir_ / name, StatTemplateFile(dir_ / name)}; }

  const fs::path dir_ = fs::temp_directory_path() / ("galvora-template-watch-" + std::to_string(::getpid()));
};

TEST_F(TemplateWatchTest, EveryKindOfEditMovesTheGeneration) {
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const std::vector<Case> cases = {
      // (that folder is not watched: the file's own watch sees it)
      {"edited through a link in another folder", [&] {
         fs::create_hard_link(dir_ / "body.htm", dir_ / "other" / "body-link");
         std::ofstream(dir_ / "other" / "body-link", std::ios::app) << "x";
       }},
      {"rewritten in place, same size", [&] { Write("row.htm", "<tr>[NAME]</tr>"); }},
      {"appended to", [&] { std::ofstream(dir_ / "row.htm", std::ios::app) << "<!-- -->"; }},
      {"replaced by a rename", [&] {
         Write("row.new", "<tr>new</tr>");
         fs::rename(dir_ / "row.new", dir_ / "row.htm");
       }},
      {"mode changed", [&] { ::chmod((dir_ / "row.htm").c_str(), 0600); }},
      {"removed", [&] { fs::remove(dir_ / "row.htm"); }},
      {"a missing file created", [&] { Write("row.htm", "<tr>back</tr>"); }},
  };
  TemplateWatch watch;
  ASSERT_TRUE(watch.available());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<TemplateUse> files = {Use("body.htm"), Use("row.htm")};
    const std::uint64_t generation = watch.Generation();
    const std::uint64_t since = watch.Watch(files);
    ASSERT_NE(since, TemplateWatch::kUnwatched);
    // Watching a file for the first time moves the generation: a page built before cannot
    // claim it was watched all along.
    const std::uint64_t now = watch.Generation();
    EXPECT_EQ(since <= generation, now == generation);
    EXPECT_EQ(watch.Generation(), now) << "nothing changed";
    c.edit();
    EXPECT_NE(watch.Generation(), now);
  }
}

TEST_F(TemplateWatchTest, FilesBehindALinkAreLeftToTheirStamps) {
  TemplateWatch watch;
  fs::create_directories(dir_ / "real");
  Write("real/row.htm", "<tr></tr>");
  fs::create_directory_symlink(dir_ / "real", dir_ / "current");
  fs::create_symlink(dir_ / "body.htm", dir_ / "linked.htm");
  EXPECT_EQ(watch.Watch({Use("current/row.htm")}), TemplateWatch::kUnwatched) << "a linked folder";
  EXPECT_EQ(watch.Watch({Use("linked.htm")}), TemplateWatch::kUnwatched) << "a linked file";
  EXPECT_NE(watch.Watch({Use("real/row.htm"), Use("body.htm")}), TemplateWatch::kUnwatched);
}

}  // namespace
}  // namespace galvora::html
